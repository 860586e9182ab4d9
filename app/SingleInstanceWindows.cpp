#include "app/SingleInstance.h"

#include <juce_events/juce_events.h>

#include <windows.h>

#include <cstring>

namespace
{
    const wchar_t* const windowClassName = L"DeviceUpdaterSingleInstance";

    /// Tells a later start's WM_COPYDATA from any other program's.
    constexpr ULONG_PTR anotherStartTag = 0x44555331; // "DUS1"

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

    /// Sends `message` to the first start's window as UTF-8 bytes; lets it come to the front.
    bool notify (const juce::File& folder, const juce::String& message)
    {
        const auto* bytes = message.toRawUTF8();
        auto length = std::strlen (bytes);

        // Too long to be anything the first start acts on: it still hears of this start.
        if (length > (size_t) SingleInstance::maxMessageBytes)
            length = 0;

        COPYDATASTRUCT data {};
        data.dwData = anotherStartTag;
        data.cbData = (DWORD) length;
        data.lpData = length > 0 ? (void*) bytes : nullptr;

        // The holder may have taken the lock and not have its window yet: try for about a second.
        for (int attempt = 0; attempt < 50; ++attempt)
        {
            if (auto* window = findFirstStart (folder))
            {
                DWORD processId = 0;

                if (::GetWindowThreadProcessId (window, &processId) != 0)
                    ::AllowSetForegroundWindow (processId);

                // The first start answers as soon as it has copied the message; a hung one is
                // not waited for.
                DWORD_PTR answer = 0;
                return ::SendMessageTimeoutW (window, WM_COPYDATA, 0, (LPARAM) &data,
                                              SMTO_ABORTIFHUNG, 5000, &answer) != 0
                       && answer == TRUE;
            }

            juce::Thread::sleep (20);
        }

        return false;
    }
} // namespace

/// The locked file's handle and a message-only window that later starts send to; the window
/// belongs to the message thread, so its messages arrive there.
class SingleInstance::Holder final
{
public:
    Holder (HANDLE lockedFile, const juce::File& folder, const AnotherStarted& onAnotherStart)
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
        if (message == WM_COPYDATA)
        {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*> (lParam);

            if (data == nullptr || data->dwData != anotherStartTag)
                return FALSE;

            const auto text = data->cbData > 0 && data->cbData <= (DWORD) maxMessageBytes && data->lpData != nullptr
                                ? juce::String::fromUTF8 (static_cast<const char*> (data->lpData), (int) data->cbData)
                                : juce::String();

            // The sender waits no longer than it takes to copy the message.
            ::ReplyMessage (TRUE);

            if (auto* self = reinterpret_cast<Holder*> (::GetWindowLongPtrW (window, GWLP_USERDATA)))
                if (self->anotherStarted != nullptr)
                    self->anotherStarted (text);

            return TRUE;
        }

        return ::DefWindowProcW (window, message, wParam, lParam);
    }

    const HANDLE lockFile;
    const AnotherStarted& anotherStarted;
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

SingleInstance::SingleInstance (const juce::File& folder, AnotherStarted onAnotherStart, const juce::String& message)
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

    notified = notify (folder, message);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::isListening() const noexcept
{
    return holder != nullptr && holder->isListening();
}
