#include "kit/util/StandardStreams.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

void openClosedStandardStreams() noexcept
{
    for (int fd = 0; fd <= 2; ++fd)
    {
        if (::fcntl (fd, F_GETFD) != -1 || errno != EBADF)
            continue;

        // The lowest free number is the closed one: open() gives it.
        const auto opened = ::open ("/dev/null", O_RDWR | O_NOCTTY);

        if (opened >= 0 && opened != fd)
        {
            ::dup2 (opened, fd);
            ::close (opened);
        }
    }
}
