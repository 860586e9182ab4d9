#include "device/DeviceWriteLock.h"

#include <windows.h>

juce::File DeviceWriteLock::lockFolder()
{
    const auto localAppData = juce::SystemStats::getEnvironmentVariable ("LOCALAPPDATA", {});

    const auto base = juce::File::isAbsolutePath (localAppData)
                        ? juce::File (localAppData)
                        : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

    return base.getChildFile ("device-updater").getChildFile ("locks");
}

DeviceWriteLock::DeviceWriteLock (const juce::String& devicePath)
{
    const auto file = lockFileFor (devicePath);

    // The user's own local application data: private to the user already.
    if (! file.getParentDirectory().createDirectory().wasOk())
    {
        problem = "the folder " + file.getParentDirectory().getFullPathName() + " cannot be made";
        return;
    }

    const auto handle = ::CreateFileW (file.getFullPathName().toWideCharPointer(),
                                       GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
    {
        problem = file.getFullPathName() + " cannot be opened (error " + juce::String ((int) ::GetLastError()) + ")";
        return;
    }

    OVERLAPPED firstByte {};

    if (::LockFileEx (handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &firstByte))
    {
        lockedFile = (std::intptr_t) handle;
        result = Result::acquired;
        return;
    }

    result = ::GetLastError() == ERROR_LOCK_VIOLATION ? Result::busy : Result::unavailable;
    ::CloseHandle (handle);
}

DeviceWriteLock::~DeviceWriteLock()
{
    // Closing the only handle of the open file releases the lock.
    if (lockedFile != -1)
        ::CloseHandle ((HANDLE) lockedFile);
}
