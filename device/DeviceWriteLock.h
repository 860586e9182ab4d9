#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/**
    The right to write firmware into one device: a lock on a file named after the device's
    path, so that two updates, in this process or in two programs of the same user, never
    interleave their reports in one device.

    Linux (DeviceWriteLockLinux.cpp): an advisory flock; the files live in
    `$XDG_RUNTIME_DIR/device-updater/locks`, or in a private folder of the user under /tmp when
    that variable is unset. Windows (DeviceWriteLockWindows.cpp): LockFileEx; the files live in
    `%LOCALAPPDATA%\device-updater\locks`. The lock is released when the object goes (or the
    process ends, whatever way).
*/
class DeviceWriteLock final
{
public:
    enum class Result
    {
        acquired,
        busy,        ///< another writer holds the device
        unavailable  ///< no lock file could be made or locked (see the class comment for where)
    };

    /// Tries once, without waiting; `result` tells what happened.
    explicit DeviceWriteLock (const juce::String& devicePath);
    ~DeviceWriteLock();

    Result getResult() const noexcept     { return result; }
    bool isHeld() const noexcept          { return result == Result::acquired; }

    /// Why the lock could not be taken (Result::unavailable), as words for a sentence.
    const juce::String& getProblem() const noexcept { return problem; }

    /// The folder of the lock files.
    static juce::File lockFolder();

    /// The lock file of a device path: every character other than a letter, a digit, '-' or
    /// '.' is written as '_' and its code in hex, so different paths never share a file.
    static juce::File lockFileFor (const juce::String& devicePath);

private:
    std::intptr_t lockedFile = -1; ///< the open lock file (a descriptor, or a HANDLE on Windows); -1 for none
    Result result = Result::unavailable;
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE (DeviceWriteLock)
};
