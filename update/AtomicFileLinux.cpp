#include "update/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

AtomicFile::Result AtomicFile::moveWithoutReplacing (const juce::File& temporary, const juce::File& target)
{
    const auto from = temporary.getFullPathName();
    const auto to = target.getFullPathName();

    if (::renameat2 (AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_NOREPLACE) == 0)
        return { Outcome::written, {} };

    auto error = errno;

    // A file system without the no-replace rename: a hard link, which never replaces either,
    // then the temporary name goes.
    if (error == EINVAL || error == ENOSYS)
    {
        if (::link (from.toRawUTF8(), to.toRawUTF8()) == 0)
        {
            ::unlink (from.toRawUTF8());
            return { Outcome::written, {} };
        }

        error = errno;
    }

    if (error == EEXIST)
        return { Outcome::targetExists, {} };

    return { Outcome::failed, std::strerror (error) };
}
