#include "device/DeviceWriteLock.h"

#include <cerrno>
#include <system_error>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

juce::String systemReason (int error)
{
    return juce::String (std::generic_category().message (error));
}

/// The folder every user's lock files share: the first of /run/lock, /var/lock and /tmp that
/// is a folder, unless DEVICE_UPDATER_LOCK_FOLDER names another (see lockObjectFor).
juce::File lockFolder()
{
    const auto chosen = juce::SystemStats::getEnvironmentVariable ("DEVICE_UPDATER_LOCK_FOLDER", {});

    if (chosen.isNotEmpty())
        return juce::File::getCurrentWorkingDirectory().getChildFile (chosen);

    for (auto* candidate : { "/run/lock", "/var/lock", "/tmp" })
    {
        struct stat info {};

        if (::stat (candidate, &info) == 0 && S_ISDIR (info.st_mode))
            return juce::File (candidate);
    }

    return juce::File ("/tmp");
}

/// True when `path` is an absolute path that names something in the file system (a link
/// included): such a path is a device node, locked on the node itself.
bool namesAFile (const juce::String& path)
{
    struct stat info {};
    return path.startsWithChar ('/') && ::lstat (path.toRawUTF8(), &info) == 0;
}

/// Opens the lock file of a path that names no file, making it when it is missing, and
/// leaves it open to everyone (mode 0666) so that any user's program can lock it too. The
/// descriptor, or -1 with `problem` set.
///
/// An existing file is opened without O_CREAT: in a sticky folder such as /run/lock, the
/// kernel's protected_regular setting refuses O_CREAT on another user's file even to root.
int openLockFile (const juce::String& path, juce::String& problem)
{
    const auto* raw = path.toRawUTF8();
    // O_NONBLOCK: something other than a regular file at the name (a FIFO) must not hold
    // up the open; it is refused below.
    constexpr int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

    int fd = -1;

    for (int attempt = 0; attempt < 3 && fd < 0; ++attempt)
    {
        fd = ::open (raw, flags);

        if (fd >= 0 || errno != ENOENT)
            break;

        fd = ::open (raw, flags | O_CREAT | O_EXCL, 0666);

        if (fd >= 0)
        {
            // The process's umask narrowed the mode; the file is everyone's to open.
            if (::fchmod (fd, 0666) != 0)
            {
                problem = path + " cannot be opened to every user: " + systemReason (errno);
                ::close (fd);
                return -1;
            }

            break;
        }

        if (errno != EEXIST) // EEXIST: another program made it just now; open that one
            break;
    }

    if (fd < 0)
    {
        problem = path + " cannot be opened: " + systemReason (errno);
        return -1;
    }

    struct stat info {};

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        problem = path + " is not a regular file; remove it";
        ::close (fd);
        return -1;
    }

    return fd;
}

/// Opens the device node itself, for reading or else for writing (either is enough to lock
/// it). The descriptor, or -1 with `problem` set.
///
/// A link is followed, as the HID layer follows it when it opens the path: the lock must be
/// on the node that is written (udev can name nodes by links, and emulated systems do).
int openNode (const juce::String& path, juce::String& problem)
{
    const auto* raw = path.toRawUTF8();
    // O_NONBLOCK: a FIFO at the path must not hold up the open; nothing is ever read.
    // O_NOCTTY: a terminal-like node never becomes the process's controlling terminal.
    constexpr int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

    int fd = ::open (raw, O_RDONLY | flags);

    if (fd < 0 && errno == EACCES)
        fd = ::open (raw, O_WRONLY | flags);

    if (fd < 0)
        problem = path + " cannot be opened: " + systemReason (errno);

    return fd;
}

} // namespace

juce::String DeviceWriteLock::lockObjectFor (const juce::String& devicePath)
{
    return lockFolder().getChildFile (lockNameFor (devicePath) + ".lock").getFullPathName();
}

DeviceWriteLock::DeviceWriteLock (const juce::String& devicePath)
{
    onTheNode = namesAFile (devicePath);
    const auto lockedPath = onTheNode ? devicePath : lockObjectFor (devicePath);
    const int fd = onTheNode ? openNode (lockedPath, problem) : openLockFile (lockedPath, problem);

    if (fd < 0)
        return;

    // The lock belongs to the open file: another descriptor, in this process or any other,
    // conflicts with it.
    if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
    {
        handle = fd;
        result = Result::acquired;
        return;
    }

    const auto error = errno;
    ::close (fd);

    if (error == EWOULDBLOCK)
    {
        result = Result::busy;
        return;
    }

    problem = lockedPath + " cannot be locked: " + systemReason (error);
}

DeviceWriteLock::~DeviceWriteLock()
{
    // Closing the only descriptor of the open file releases the lock.
    if (handle >= 0)
        ::close ((int) handle);
}

bool DeviceWriteLock::locksNodeAt (const juce::String& devicePath) const
{
    if (! isHeld())
        return false;

    if (! onTheNode)
        return ! namesAFile (devicePath);

    // The same file: a node made again at the path is a new inode. Followed as the HID layer
    // follows a link when it opens the path.
    struct stat locked {}, now {};

    return ::fstat ((int) handle, &locked) == 0 && ::stat (devicePath.toRawUTF8(), &now) == 0
        && locked.st_dev == now.st_dev && locked.st_ino == now.st_ino;
}
