#include "kit/util/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

juce::Result failure (int error)
{
    return juce::Result::fail (juce::String::fromUTF8 (std::strerror (error)));
}

bool writeAll (int fd, const char* bytes, size_t size)
{
    size_t done = 0;

    while (done < size)
    {
        const auto count = ::write (fd, bytes + done, size - done);

        if (count < 0 && errno == EINTR)
            continue;

        if (count <= 0)
            return false;

        done += static_cast<size_t> (count);
    }

    return true;
}

} // namespace

juce::Result AtomicFile::write (const juce::File& target, const void* data, size_t size, Access access, Existing existing)
{
    if (existing == Existing::keep && (target.exists() || target.isSymbolicLink()))
        return juce::Result::fail ("it exists");

    const auto folder = target.getParentDirectory();

    if (! folder.isDirectory())
        return juce::Result::fail ("its folder " + folder.getFullPathName() + " does not exist");

    const auto temporary = folder.getChildFile ("." + target.getFileName() + "." + juce::Uuid().toString().substring (0, 12) + ".tmp");
    const auto temporaryPath = temporary.getFullPathName().toStdString();
    const mode_t mode = access == Access::ownerOnly ? 0600 : 0666;
    const int fd = ::open (temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);

    if (fd < 0)
        return failure (errno);

    int error = 0;

    if ((access == Access::ownerOnly && ::fchmod (fd, 0600) != 0) || ! writeAll (fd, static_cast<const char*> (data), size) || ::fsync (fd) != 0)
        error = errno != 0 ? errno : EIO;

    if (::close (fd) != 0 && error == 0)
        error = errno;

    if (error == 0)
    {
        const auto targetPath = target.getFullPathName().toStdString();

        if (existing == Existing::replace)
        {
            if (::rename (temporaryPath.c_str(), targetPath.c_str()) != 0)
                error = errno;
        }
        else if (::link (temporaryPath.c_str(), targetPath.c_str()) != 0)
        {
            // A hard link fails when the name is taken, atomically; a file system without hard
            // links (FAT) gets the check above and a rename.
            error = errno;

            if ((error == EPERM || error == ENOTSUP) && ! target.exists())
                error = ::rename (temporaryPath.c_str(), targetPath.c_str()) == 0 ? 0 : errno;
        }
    }

    ::unlink (temporaryPath.c_str());   // after link(); after rename() the name is gone already

    if (error == EEXIST)
        return juce::Result::fail ("it exists");

    return error == 0 ? juce::Result::ok() : failure (error);
}
