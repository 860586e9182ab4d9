// The device watcher's DeviceChangeWindow: WM_DEVICECHANGE messages, sent to it directly and
// broadcast to every top-level window, reach the listeners as codes 0, 1 and 2.

#include "kit/usb/VekLibUSBManager.h"
#include "ui/MessageLoop.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <dbt.h>

#include <vector>

namespace
{

class CodeRecorder final : public VekLibUSBManager::Listener
{
public:
    void usbDeviceChanged (int event) override
    {
        codes.push_back (event);
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
    }

    std::vector<int> codes;
    bool onMessageThread = true;
};

/// The watcher's window: the top-level window of this thread titled "USB" whose class name
/// starts with "JUCE_".
HWND findDeviceChangeWindow()
{
    HWND found = nullptr;

    ::EnumThreadWindows (::GetCurrentThreadId(), [] (HWND window, LPARAM result) -> BOOL
    {
        char title[16] = {};
        char className[64] = {};
        ::GetWindowTextA (window, title, (int) sizeof (title));
        ::GetClassNameA (window, className, (int) sizeof (className));

        if (juce::String (title) == "USB" && juce::String (className).startsWith ("JUCE_"))
        {
            *reinterpret_cast<HWND*> (result) = window;
            return FALSE;
        }

        return TRUE;
    }, reinterpret_cast<LPARAM> (&found));

    return found;
}

class DeviceChangeWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        watcher = VekLibUSBManager::getInstance();
        watcher->addListener (&first);
        watcher->addListener (&second);
        window = findDeviceChangeWindow();
    }

    void TearDown() override
    {
        VekLibUSBManager::deleteInstance();
    }

    VekLibUSBManager* watcher = nullptr;
    CodeRecorder first, second;
    HWND window = nullptr;
};

} // namespace

TEST_F (DeviceChangeWindowTest, AHiddenTopLevelWindowThatTheSystemCanReach)
{
    ASSERT_NE (window, nullptr) << "no window titled USB";
    EXPECT_TRUE (watcher->hasSystemMonitor());
    EXPECT_FALSE (::IsWindowVisible (window));
    EXPECT_EQ (::GetParent (window), nullptr);
    EXPECT_FALSE (watcher->hasHotplugSupport()) << "libusb has no hot-plug on Windows";
    EXPECT_TRUE (pumpUntil ([this] { return ! watcher->isThreadRunning(); }, 10000))
        << "without hot-plug the thread ends at once";
}

TEST_F (DeviceChangeWindowTest, DeviceEventsReachEveryListenerInOrderAsTheirCodes)
{
    ASSERT_NE (window, nullptr);

    // Arrival, removal, the tree changed; then events that are not passed on.
    for (WPARAM event : { (WPARAM) DBT_DEVICEARRIVAL, (WPARAM) DBT_DEVICEREMOVECOMPLETE, (WPARAM) DBT_DEVNODES_CHANGED,
                          (WPARAM) DBT_DEVICEQUERYREMOVE, (WPARAM) DBT_CONFIGCHANGED })
        ::SendMessageA (window, WM_DEVICECHANGE, event, 0);

    const std::vector<int> expected { 1, 2, 0 };
    EXPECT_EQ (first.codes, expected);
    EXPECT_EQ (second.codes, expected);
    EXPECT_TRUE (first.onMessageThread);
    EXPECT_EQ (watcher->getNotificationCount (VekLibUSBManager::NotificationSource::systemMonitor), 3);
}

TEST_F (DeviceChangeWindowTest, TheSystemsBroadcastToEveryTopLevelWindowReachesIt)
{
    ASSERT_NE (window, nullptr);

    // What the system sends every top-level window when any device comes or goes. (The
    // message cannot be posted: its second parameter may point to data.)
    DWORD_PTR result = 0;
    ASSERT_NE (::SendMessageTimeoutA (HWND_BROADCAST, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0,
                                      SMTO_ABORTIFHUNG, 5000, &result), 0);

    EXPECT_EQ (first.codes, (std::vector<int> { 0 }));
    EXPECT_EQ (second.codes, (std::vector<int> { 0 }));
}

TEST_F (DeviceChangeWindowTest, TheWindowAndItsClassGoWithTheWatcher)
{
    ASSERT_NE (window, nullptr);
    char className[64] = {};
    ASSERT_GT (::GetClassNameA (window, className, (int) sizeof (className)), 0);

    VekLibUSBManager::deleteInstance();

    EXPECT_FALSE (::IsWindow (window));
    WNDCLASSEXA info { sizeof (info) };
    EXPECT_FALSE (::GetClassInfoExA ((HINSTANCE) juce::Process::getCurrentModuleInstanceHandle(), className, &info))
        << "the window class is still registered";

    // A message after the watcher went finds no watcher and makes none.
    EXPECT_TRUE (first.codes.empty());
    EXPECT_EQ (VekLibUSBManager::getInstanceWithoutCreating(), nullptr);
}
