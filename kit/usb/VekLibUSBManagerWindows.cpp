#include "VekLibUSBManager.h"

#include <windows.h>
#include <dbt.h>

//==============================================================================
/** The DeviceChangeWindow: a hidden top-level window of a class of its own, which gets what
    the system broadcasts to every top-level window on a device change. No device-interface
    notifications are registered, so no vendor or product filter applies: the listeners hear
    of every change and enumerate again themselves.

    Made and destroyed on the thread that makes the watcher; the system delivers the
    messages to that thread's message loop.
*/
class VekLibUSBManager::SystemNotifications final
{
public:
    SystemNotifications()
    {
        const auto instance = (HINSTANCE) juce::Process::getCurrentModuleInstanceHandle();
        const auto className = "JUCE_" + juce::String::toHexString (juce::Time::getHighResolutionTicks());

        WNDCLASSEXA windowClass {};
        windowClass.cbSize = sizeof (windowClass);
        windowClass.lpfnWndProc = windowProcedure;
        windowClass.cbWndExtra = 4;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = className.toRawUTF8();

        atom = ::RegisterClassExA (&windowClass);

        if (atom != 0)
            window = ::CreateWindowExA (0, MAKEINTATOM (atom), "USB", 0, 0, 0, 0, 0,
                                        nullptr, nullptr, instance, nullptr);
    }

    ~SystemNotifications()
    {
        if (window != nullptr)
            ::DestroyWindow (window);

        if (atom != 0)
            ::UnregisterClassA (MAKEINTATOM (atom), nullptr);
    }

    bool exists() const noexcept    { return window != nullptr; }

private:
    /// The code passed to the listeners for a device-change event, or -1 for none.
    static int eventCodeFor (WPARAM deviceEvent)
    {
        switch (deviceEvent)
        {
            case DBT_DEVNODES_CHANGED:      return devicesChanged;
            case DBT_DEVICEARRIVAL:         return deviceArrived;
            case DBT_DEVICEREMOVECOMPLETE:  return deviceRemoved;
            default:                        return -1;
        }
    }

    static LRESULT CALLBACK windowProcedure (HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_DEVICECHANGE)
        {
            // Never makes a watcher: while one is being destroyed, none is current.
            if (auto* watcher = getInstanceWithoutCreating())
                if (const auto code = eventCodeFor (wParam); code >= 0)
                    watcher->deliverSystemNotification (code);
        }

        return ::DefWindowProcA (hwnd, message, wParam, lParam);
    }

    ATOM atom = 0;
    HWND window = nullptr;

    JUCE_DECLARE_NON_COPYABLE (SystemNotifications)
};

VekLibUSBManager::SystemNotifications* VekLibUSBManager::openSystemNotifications()
{
    return new SystemNotifications();
}

void VekLibUSBManager::SystemNotificationsDeleter::operator() (SystemNotifications* notifications) const noexcept
{
    delete notifications;
}

bool VekLibUSBManager::hasSystemMonitor() const noexcept
{
    return systemNotifications->exists();
}

//==============================================================================
void VekLibUSBManager::run()
{
    // libusb's Windows build has no hot-plug support: the thread ends here at once.
    if (context == nullptr || ! hotplugSupported)
        return;

    while (! threadShouldExit())
    {
        timeval halfSecond { 0, 500000 };
        libusb_handle_events_timeout (context, &halfSecond);
    }
}
