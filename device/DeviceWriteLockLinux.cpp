#include "device/DeviceWriteLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

/// Makes the folder (mode 0700) unless it exists; true when it is now a real folder of this
/// user that nobody else can write to. /tmp is shared: a folder or link that someone else put
/// at the name is never used.
bool isPrivateFolder (const juce::File& folder)
{
    const auto* path = folder.getFullPathName().toRawUTF8();

    if (::mkdir (path, 0700) != 0 && errno != EEXIST)
        return false;

    struct stat info {};

    return ::lstat (path, &info) == 0
        && S_ISDIR (info.st_mode)
        && info.st_uid == ::getuid()
        && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

juce::File DeviceWriteLock::lockFolder()
{
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});

    const auto base = juce::File::isAbsolutePath (runtime)
                        ? juce::File (runtime).getChildFile ("device-updater")
                        : juce::File ("/tmp/device-updater-" + juce::String ((juce::int64) ::getuid()));

    return base.getChildFile ("locks");
}

DeviceWriteLock::DeviceWriteLock (const juce::String& devicePath)
{
    const auto file = lockFileFor (devicePath);
    const auto folder = file.getParentDirectory();

    if (! isPrivateFolder (folder.getParentDirectory()) || ! isPrivateFolder (folder))
    {
        problem = "the folder " + folder.getFullPathName() + " is not a private folder of this user";
        return;
    }

    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

    if (fd < 0)
    {
        problem = file.getFullPathName() + ": " + juce::String (std::strerror (errno));
        return;
    }

    if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
    {
        lockedFile = fd;
        result = Result::acquired;
        return;
    }

    result = errno == EWOULDBLOCK ? Result::busy : Result::unavailable;
    problem = result == Result::busy ? juce::String() : file.getFullPathName() + ": " + juce::String (std::strerror (errno));
    ::close (fd);
}

DeviceWriteLock::~DeviceWriteLock()
{
    // Closing the only descriptor of the open file releases the lock.
    if (lockedFile >= 0)
        ::close ((int) lockedFile);
}
