#include "update/AtomicFile.h"

AtomicFile::Result AtomicFile::write (const juce::File& target, const void* data, std::size_t size, bool replace)
{
    if (target == juce::File())
        return { Outcome::failed, "no file name" };

    if (! replace && target.exists())
        return { Outcome::targetExists, {} };

    if (target.isDirectory())
        return { Outcome::failed, "it is a folder" };

    // A hidden name beside the target: the same file system, so the last step is a rename.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        // No stream buffer: every write reports a short write at once.
        juce::FileOutputStream out (temporary.getFile(), 0);

        if (out.failedToOpen())
            return { Outcome::failed, out.getStatus().getErrorMessage() };

        if (size > 0 && ! out.write (data, size))
            return { Outcome::failed, out.getStatus().failed() ? out.getStatus().getErrorMessage() : juce::String ("the disk may be full") };

        out.flush();

        if (out.getStatus().failed())
            return { Outcome::failed, out.getStatus().getErrorMessage() };
    }

    if (! replace)
        return moveWithoutReplacing (temporary.getFile(), target);

    if (! temporary.getFile().replaceFileIn (target))
        return { Outcome::failed, "the file could not be renamed into place" };

    return { Outcome::written, {} };
}
