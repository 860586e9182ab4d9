/*
 * Opens a regular file by path without blocking and reads from it at given offsets. The
 * constructor settles the problem and the size once; readAt relies on both, refusing a file that
 * did not open and cutting each request to that size.
 */
#include "update/ImageFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct ImageFile::Handle
{
    // -1 means nothing to close: the constructor puts it back after closing a refused file, so the
    // destructor does not close it twice.
    int fd = -1;

    ~Handle()
    {
        if (fd >= 0)
            ::close (fd);
    }
};

ImageFile::ImageFile (const juce::String& path) : handle (std::make_unique<Handle>())
{
    if (path.isEmpty())
        return;

    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    handle->fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

    if (handle->fd < 0)
    {
        problem = errno == ENOENT || errno == ENOTDIR ? Problem::missing
                : errno == EISDIR                     ? Problem::folder
                                                      : Problem::cannotOpen;
        return;
    }

    // What was opened is what is looked at: a name swapped for a FIFO after a look by name
    // is still caught here.
    struct stat info {};

    if (::fstat (handle->fd, &info) != 0)
        problem = Problem::cannotOpen;
    else if (S_ISDIR (info.st_mode))
        problem = Problem::folder;
    else if (! S_ISREG (info.st_mode))
        problem = Problem::notRegular;
    else if (info.st_size > maxSize)
        problem = Problem::tooLarge;
    else
    {
        problem = Problem::none;
        size = info.st_size;
        ::posix_fadvise (handle->fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        return;
    }

    ::close (std::exchange (handle->fd, -1));
}

// Defined here because deleting the Handle needs its complete type.
ImageFile::~ImageFile() = default;

juce::int64 ImageFile::readAt (juce::int64 offset, void* dest, juce::int64 count)
{
    if (! isOpen() || offset < 0 || count < 0)
        return -1;

    // The inner jmin keeps the result from going negative: with size 100 and count 50, offset 90
    // leaves 10 and offset 120 leaves 0.
    count = juce::jmin (count, size - juce::jmin (size, offset));
    juce::int64 done = 0;

    while (done < count)
    {
        const auto got = ::pread (handle->fd, static_cast<char*> (dest) + done, static_cast<size_t> (count - done),
                                  static_cast<off_t> (offset + done));

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
            return -1;

        // The file now ends before its recorded size, so the caller gets a short count.
        if (got == 0)
            break;

        done += got;
    }

    return done;
}
