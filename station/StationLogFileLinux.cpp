#include "station/StationLogFile.h"

#include "kit/util/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

juce::String systemError()
{
    return juce::String::fromUTF8 (std::strerror (errno));
}

/// Holds the exclusive lock of an open file while it lives.
class FileLock final
{
public:
    explicit FileLock (int descriptor) : fd (descriptor)
    {
        do
            locked = ::flock (fd, LOCK_EX) == 0;
        while (! locked && errno == EINTR);
    }

    ~FileLock()
    {
        if (locked)
            ::flock (fd, LOCK_UN);
    }

    bool isLocked() const noexcept   { return locked; }

private:
    int fd;
    bool locked = false;
};

/// All of `text` at the end of the file (one write unless the system takes less at once).
bool writeAll (int fd, const std::string& text)
{
    std::size_t done = 0;

    while (done < text.size())
    {
        const auto written = ::write (fd, text.data() + done, text.size() - done);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return false;

        done += static_cast<std::size_t> (written);
    }

    return true;
}

} // namespace

StationLogFile::~StationLogFile()
{
    if (isOpen())
        ::close (static_cast<int> (handle));
}

juce::Result StationLogFile::open (const std::string& header)
{
    if (isOpen())
        return juce::Result::ok();

    // Opened without waiting (a FIFO nobody reads would hold the open for ever), and kept only
    // when it is a regular file.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);

    if (fd < 0)
        return failure (errno == ENXIO ? juce::String ("it is a FIFO (named pipe), not a file") : systemError());

    handle = fd;

    if (const auto why = RegularFile::whyNotRegular (static_cast<std::intptr_t> (fd)); why.isNotEmpty())
    {
        ::close (fd);
        handle = closed;
        return failure (why);
    }

    ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);
    const FileLock lock (fd);

    if (! lock.isLocked())
        return failure (systemError());

    struct stat status {};

    if (::fstat (fd, &status) != 0)
        return failure (systemError());

    if (status.st_size == 0 && ! writeAll (fd, header))
        return failure (systemError());

    return juce::Result::ok();
}

juce::Result StationLogFile::append (const std::string& line)
{
    if (! isOpen())
        return failure ("it is not open");

    const auto fd = static_cast<int> (handle);
    const FileLock lock (fd);

    if (! lock.isLocked())
        return failure (systemError());

    struct stat status {};

    if (::fstat (fd, &status) != 0)
        return failure (systemError());

    const auto before = status.st_size;

    if (writeAll (fd, cutLine ? "\n" + line : line))
    {
        cutLine = false;
        return juce::Result::ok();
    }

    // Disk full, or a quota: what went out of the line is taken back, so the file holds whole
    // lines only and the next line cannot be glued onto a part of this one.
    const auto reason = systemError();
    int truncated;

    do
        truncated = ::ftruncate (fd, before);
    while (truncated != 0 && errno == EINTR);

    // When even that failed, the next line first ends the part left here.
    cutLine = truncated != 0;

    return failure (reason);
}
