/*
 * Opens a regular file by name, reads it at given offsets, and says in a short phrase why anything
 * else is refused. openByName classifies first the name and then the open descriptor, taking the
 * phrase from kindProblem and the Reason from kindReason, and sets State::open once both checks
 * pass. readOnce needs that state, and close gives the descriptor back. identityOf and the
 * whyNotRegular pair answer questions without opening anything.
 */
#include "kit/util/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

juce::String errorText (int error)
{
    return juce::String::fromUTF8 (std::strerror (error));
}

/// "it is a FIFO (named pipe), not a file" for what is not a regular file; empty for one.
juce::String kindProblem (mode_t mode)
{
    if (S_ISREG (mode))  return {};
    if (S_ISDIR (mode))  return "it is a folder";
    if (S_ISFIFO (mode)) return "it is a FIFO (named pipe), not a file";
    if (S_ISCHR (mode))  return "it is a character device, not a file";
    if (S_ISBLK (mode))  return "it is a block device, not a file";
    if (S_ISSOCK (mode)) return "it is a socket, not a file";
    // stat follows links, so this answer comes from the lstat in whyNotRegular.
    if (S_ISLNK (mode))  return "it is a symbolic link";
    return "it is not a regular file";
}

RegularFile::Reason kindReason (mode_t mode)
{
    return S_ISDIR (mode) ? RegularFile::Reason::folder : RegularFile::Reason::notRegular;
}

} // namespace

RegularFile RegularFile::openByName (const juce::String& name)
{
    RegularFile result;
    const auto path = name.toStdString();

    // A look first, so that a device is not even opened (opening some has effects); then the
    // open without waiting, and the check of what was opened, which is what counts.
    struct stat info {};

    if (::stat (path.c_str(), &info) != 0)
    {
        // Kept at once, because the lstat below may overwrite errno.
        const auto error = errno;
        const auto why = error == ENOENT || error == ENOTDIR ? Reason::missing : Reason::cannotOpen;
        struct stat link {};

        // stat follows a link and lstat does not: a name that fails the first but is a link to the
        // second has a target that cannot be reached.
        if (::lstat (path.c_str(), &link) == 0 && S_ISLNK (link.st_mode))
            return result.refuse (why, "it is a link to nothing (" + juce::File (name).getLinkedTarget().getFullPathName() + ")");

        if (why == Reason::missing)
        {
            result.problem = "it does not exist";
            return result;
        }

        return result.refuse (why, errorText (error));
    }

    if (const auto why = kindProblem (info.st_mode); why.isNotEmpty())
        return result.refuse (kindReason (info.st_mode), why);

    // Should the name have become a FIFO since the look, O_NONBLOCK keeps the open from waiting
    // for a writer. O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC
    // closes the descriptor on exec.
    const auto fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    if (fd < 0)
        return result.refuse (Reason::cannotOpen, errorText (errno));

    // Stored before the remaining checks, so that the result already holds the descriptor if one
    // of them refuses it.
    result.handle = fd;

    // Asks the descriptor, not the name, which may lead to another file by now; size and identity
    // below come from this answer too.
    if (::fstat (fd, &info) != 0)
        return result.refuse (Reason::cannotOpen, errorText (errno));

    if (const auto why = kindProblem (info.st_mode); why.isNotEmpty())
        return result.refuse (kindReason (info.st_mode), why);

    ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);
    ::posix_fadvise (fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    result.state = State::open;
    result.reason = Reason::none;
    result.size = static_cast<juce::int64> (info.st_size);
    // Device and inode together name the file itself, so two hard links to it compare as the same
    // file.
    result.identity = { static_cast<std::uint64_t> (info.st_dev), static_cast<std::uint64_t> (info.st_ino) };
    return result;
}

void RegularFile::close() noexcept
{
    // 0 is a valid descriptor, and -1 marks none, which makes a second close do nothing.
    if (handle >= 0)
        ::close (static_cast<int> (handle));

    handle = -1;
}

juce::int64 RegularFile::readOnce (juce::int64 offset, void* into, std::size_t bytes)
{
    if (! isOpen())
        return -1;

    for (;;)
    {
        // pread takes its own offset and leaves the descriptor's position alone. It may deliver
        // fewer bytes than asked, and 0 means the end of the file; a signal's interruption (EINTR)
        // just repeats the call.
        const auto count = ::pread (static_cast<int> (handle), into, bytes, static_cast<off_t> (offset));

        if (count >= 0)
            return static_cast<juce::int64> (count);

        if (errno != EINTR)
        {
            problem = "reading it failed: " + errorText (errno);
            return -1;
        }
    }
}

std::optional<RegularFile::Identity> RegularFile::identityOf (const juce::File& file)
{
    struct stat info {};

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return std::nullopt;

    return Identity { static_cast<std::uint64_t> (info.st_dev), static_cast<std::uint64_t> (info.st_ino) };
}

juce::String RegularFile::whyNotRegular (const juce::File& file)
{
    struct stat info {};

    // lstat reports a link as a link, whereas openByName follows it. An empty answer also covers a
    // name that cannot be examined, so it does not prove that the file exists.
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return {};

    return kindProblem (info.st_mode);
}

juce::String RegularFile::whyNotRegular (std::intptr_t openHandle)
{
    struct stat info {};

    if (::fstat (static_cast<int> (openHandle), &info) != 0)
        return errorText (errno);

    return kindProblem (info.st_mode);
}
