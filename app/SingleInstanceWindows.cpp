#include "app/SingleInstance.h"

#include <juce_events/juce_events.h>

#include <windows.h>

namespace
{
    const wchar_t* const windowClassName = L"DeviceUpdaterSingleInstance";

    /// What a later start posts to the first start's window.
    constexpr UINT anotherStartMessage = WM_APP + 1;

    /// The window's name: the folder's full path, so each folder (user session) has its own.
    juce::String windowNameFor (const juce::File& folder)
    {
        return folder.getFullPathName();
    }

    /// The first start's window for `folder`, or nullptr.
    HWND findFirstStart (const juce::File& folder)
    {
        return ::FindWindowExW (HWND_MESSAGE, nullptr, windowClassName,
                                windowNameFor (folder).toWideCharPointer());
    }

    /// Posts the message to the first start's window; lets it come to the front.
    bool notify (const juce::File& folder)
    {
        // The holder may have taken the lock and not have its window yet: try for about a second.
        for (int attempt = 0; attempt < 50; ++attempt)
        {
            if (auto* window = findFirstStart (folder))
            {
                DWORD processId = 0;

                if (::GetWindowThreadProcessId (window, &processId) != 0)
                    ::AllowSetForegroundWindow (processId);

                return ::PostMessageW (window, anotherStartMessage, 0, 0) != 0;
            }

            juce::Thread::sleep (20);
        }

        return false;
    }
} // namespace

/// The locked file's handle and a message-only window that later starts post to; the window
/// belongs to the message thread, so its messages arrive there.
class SingleInstance::Holder final
{
public:
    Holder (HANDLE lockedFile, const juce::File& folder, const std::function<void()>& onAnotherStart)
        : lockFile (lockedFile), anotherStarted (onAnotherStart)
    {
        if (registerWindowClass())
            window = ::CreateWindowExW (0, windowClassName, windowNameFor (folder).toWideCharPointer(),
                                        0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        (HINSTANCE) juce::Process::getCurrentModuleInstanceHandle(), nullptr);

        if (window != nullptr)
            ::SetWindowLongPtrW (window, GWLP_USERDATA, (LONG_PTR) this);
    }

    ~Holder()
    {
        if (window != nullptr)
            ::DestroyWindow (window);

        // Closing the only handle of the lock file releases the lock.
        ::CloseHandle (lockFile);
    }

    bool isListening() const noexcept   { return window != nullptr; }

private:
    static bool registerWindowClass()
    {
        WNDCLASSEXW windowClass {};
        windowClass.cbSize = sizeof (windowClass);
        windowClass.lpfnWndProc = windowProcedure;
        windowClass.hInstance = (HINSTANCE) juce::Process::getCurrentModuleInstanceHandle();
        windowClass.lpszClassName = windowClassName;

        return ::RegisterClassExW (&windowClass) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }

    static LRESULT CALLBACK windowProcedure (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == anotherStartMessage)
        {
            if (auto* self = reinterpret_cast<Holder*> (::GetWindowLongPtrW (window, GWLP_USERDATA)))
                if (self->anotherStarted != nullptr)
                    self->anotherStarted();

            return 0;
        }

        return ::DefWindowProcW (window, message, wParam, lParam);
    }

    const HANDLE lockFile;
    const std::function<void()>& anotherStarted;
    HWND window = nullptr;

    JUCE_DECLARE_NON_COPYABLE (Holder)
};

juce::File SingleInstance::defaultFolder()
{
    const auto localAppData = juce::SystemStats::getEnvironmentVariable ("LOCALAPPDATA", {});

    const auto base = juce::File::isAbsolutePath (localAppData)
                        ? juce::File (localAppData)
                        : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

    return base.getChildFile ("device-updater");
}

SingleInstance::SingleInstance (const juce::File& folder, std::function<void()> onAnotherStart)
    : anotherStarted (std::move (onAnotherStart))
{
    const auto lockFile = folder.createDirectory().wasOk()
                            ? ::CreateFileW (folder.getChildFile ("instance.lock").getFullPathName().toWideCharPointer(),
                                             GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)
                            : INVALID_HANDLE_VALUE;

    if (lockFile == INVALID_HANDLE_VALUE)
    {
        lockAvailable = false;
        return;
    }

    OVERLAPPED wholeFile {};

    if (::LockFileEx (lockFile, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &wholeFile))
    {
        holder = std::make_unique<Holder> (lockFile, folder, anotherStarted);
        return;
    }

    const auto error = ::GetLastError();
    ::CloseHandle (lockFile);

    // Anything but "held by another" means no lock at all.
    if (error != ERROR_LOCK_VIOLATION)
    {
        lockAvailable = false;
        return;
    }

    notified = notify (folder);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::isListening() const noexcept
{
    return holder != nullptr && holder->isListening();
}
