#include "device/DeviceWriteLock.h"

#include <windows.h>
#include <sddl.h>

namespace
{

/// The system's text for an error code, without its line break.
juce::String systemReason (DWORD error)
{
    wchar_t* text = nullptr;
    const auto length = ::FormatMessageW (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, error, 0, (LPWSTR) &text, 0, nullptr);
    juce::String reason;

    if (length > 0 && text != nullptr)
        reason = juce::String (text, (size_t) length).trim().trimCharactersAtEnd (".");

    if (text != nullptr)
        ::LocalFree (text);

    return reason.isNotEmpty() ? reason : "error " + juce::String ((juce::int64) error);
}

} // namespace

juce::String DeviceWriteLock::lockObjectFor (const juce::String& devicePath)
{
    // Object names cannot hold a backslash after the namespace: lockNameFor escapes it.
    return "Global\\" + lockNameFor (devicePath);
}

DeviceWriteLock::DeviceWriteLock (const juce::String& devicePath)
{
    const auto name = lockObjectFor (devicePath);

    // Everyone may open the object, so that another user's program finds it held rather
    // than failing to open it.
    PSECURITY_DESCRIPTOR descriptor = nullptr;

    if (! ::ConvertStringSecurityDescriptorToSecurityDescriptorW (L"D:(A;;GA;;;WD)", SDDL_REVISION_1, &descriptor, nullptr))
    {
        problem = "the access rules of " + name + " cannot be made: " + systemReason (::GetLastError());
        return;
    }

    SECURITY_ATTRIBUTES attributes {};
    attributes.nLength = sizeof (attributes);
    attributes.lpSecurityDescriptor = descriptor;
    attributes.bInheritHandle = FALSE;

    // The mutex is never owned: the holder is whoever created it, and it is gone when the
    // last handle closes, from any thread.
    const auto object = ::CreateMutexW (&attributes, FALSE, name.toWideCharPointer());
    const auto error = ::GetLastError();
    ::LocalFree (descriptor);

    if (object != nullptr && error != ERROR_ALREADY_EXISTS)
    {
        handle = (std::intptr_t) object;
        result = Result::acquired;
        return;
    }

    if (object != nullptr)
        ::CloseHandle (object);

    // ERROR_ACCESS_DENIED: the object exists and another user's rules keep it closed to us.
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED)
    {
        result = Result::busy;
        return;
    }

    problem = name + " cannot be made: " + systemReason (error);
}

DeviceWriteLock::~DeviceWriteLock()
{
    // Closing the creator's handle releases the device (the object goes with its last handle).
    if (handle != -1)
        ::CloseHandle ((HANDLE) handle);
}

bool DeviceWriteLock::locksNodeAt (const juce::String&) const
{
    // The lock is named after the path: whatever unit holds the path now, its writers take this lock.
    return isHeld();
}
