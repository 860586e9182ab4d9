/*
 * Walks descriptors 0 to 2, puts NUL behind each one without a usable handle, then fills a missing
 * process standard handle from it.
 */
#include "kit/util/StandardStreams.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

namespace
{

// Indexed by descriptor number, so the order must stay input, output, error.
constexpr DWORD standardHandles[] { STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE };

} // namespace

void openClosedStandardStreams() noexcept
{
    for (int fd = 0; fd <= 2; ++fd)
    {
        // -1: not open; -2: open but with no stream behind it (a window program).
        const auto existing = ::_get_osfhandle (fd);

        if (existing != -1 && existing != -2)
            continue;

        const auto opened = ::_open ("NUL", _O_RDWR | _O_BINARY);

        if (opened < 0)
            continue;

        if (opened != fd)
        {
            ::_dup2 (opened, fd);
            ::_close (opened);
        }

        // A standard handle that is already set stays, even when its descriptor was just opened.
        if (::GetStdHandle (standardHandles[fd]) == nullptr || ::GetStdHandle (standardHandles[fd]) == INVALID_HANDLE_VALUE)
            ::SetStdHandle (standardHandles[fd], reinterpret_cast<HANDLE> (::_get_osfhandle (fd)));
    }
}
