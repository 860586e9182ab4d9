#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/**
    The right to write firmware into one device, for every user and every program on the
    machine: two updates never interleave their reports in one device, whether they run in
    one process, in two programs of one user, or in two users' programs (a window and a
    `sudo device-updater-cli`).

    Linux (DeviceWriteLockLinux.cpp): an exclusive flock. For a device path that names a file
    (a hidraw node, or a link to one) it is taken on the node itself; for one that names none
    (a simulated device, a node that has gone) on a lock file named after the path in the
    machine's lock folder (/run/lock, else /var/lock, else /tmp), which any user can open.
    Windows (DeviceWriteLockWindows.cpp): a named mutex in the Global namespace that everyone
    may open; the one whose creation made it holds the device.

    The lock is released when the object goes (or the process ends, whatever way). It belongs
    to no thread: any thread may destroy the object.
*/
class DeviceWriteLock final
{
public:
    enum class Result
    {
        acquired,
        busy,        ///< another writer holds the device
        unavailable  ///< the lock could not be taken at all: nothing may write the device (getProblem says why)
    };

    /// Tries once, without waiting; `getResult` tells what happened.
    explicit DeviceWriteLock (const juce::String& devicePath);
    ~DeviceWriteLock();

    Result getResult() const noexcept     { return result; }
    bool isHeld() const noexcept          { return result == Result::acquired; }

    /// True while the lock is held and `devicePath` still names what it locks. On Linux a node
    /// locked on itself must be the same node now (the same file: device and inode): a unit
    /// that went and a node made again at the path for another unit is not what the lock
    /// holds. While the lock's own descriptor is open, the kernel gives the node's number to
    /// no other device, so checking after the HID layer has opened the path shows that the
    /// open reached the locked node. A path locked through a lock file must still name no file.
    /// On Windows the lock is the path's own (its name), so a held lock always names it.
    bool locksNodeAt (const juce::String& devicePath) const;

    /// Why the lock is unavailable, as a clause naming what could not be opened or locked and
    /// the system's reason, e.g. "/run/lock/device-updater-....lock cannot be opened: Permission
    /// denied"; no capital at its start, no full stop at its end, so that it fits into a
    /// sentence. Empty when the result is `acquired` or `busy`.
    const juce::String& getProblem() const noexcept { return problem; }

    /// The name every platform derives a device's lock from: "device-updater-" and the path,
    /// each character other than an ASCII letter, a digit, '-' or '.' written as '_' and six
    /// hex digits of its code, so that two paths never share a name. A path whose name would
    /// be longer than maxNameLength characters is named "device-updater-_sha256-" and the
    /// SHA-256 of its UTF-8 bytes instead (a form the escaped names never take).
    static juce::String lockNameFor (const juce::String& devicePath);

    /// Names stay short enough for a file name and for a kernel object's name.
    static constexpr int maxNameLength = 200;

    /// What is locked for a device path that names no file: on Linux the full path of its lock
    /// file, on Windows the name of its kernel object ("Global\\device-updater-...").
    ///
    /// On Linux the environment variable DEVICE_UPDATER_LOCK_FOLDER, when set, names the folder
    /// of these lock files in place of the machine's: test processes that simulate devices side
    /// by side keep their locks apart with it. A device node is always locked on itself, so the
    /// variable never parts two writers of a real device.
    static juce::String lockObjectFor (const juce::String& devicePath);

private:
    std::intptr_t handle = -1; ///< a descriptor (Linux) or a HANDLE (Windows) held while the lock is; -1 for none
    bool onTheNode = false;    ///< Linux: `handle` is the node itself (else a lock file)
    Result result = Result::unavailable;
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE (DeviceWriteLock)
};
