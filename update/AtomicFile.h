#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/// Puts a whole file in place in one step: the bytes go to a temporary file beside the
/// target, are flushed, and only then take the target's name. A reader of the target sees
/// what was there before or the whole new file, never a part; after any failure the target is
/// as it was and the temporary file is gone.
///
/// Any thread; nothing is shared between calls.
class AtomicFile final
{
public:
    enum class Outcome
    {
        written,
        targetExists,   ///< not replacing, and the target existed (or appeared while the bytes were written)
        failed          ///< `problem` says why, as the system gives it
    };

    struct Result
    {
        Outcome outcome = Outcome::failed;
        juce::String problem;
    };

    /// Writes `size` bytes at `data` as the file `target`. `replace`: an existing file there is
    /// replaced in the same step; otherwise an existing target is left untouched.
    static Result write (const juce::File& target, const void* data, std::size_t size, bool replace);

private:
    /// Gives `temporary` the name of `target` in one step unless a file has that name: the
    /// platform's form (AtomicFileLinux.cpp, AtomicFileWindows.cpp).
    static Result moveWithoutReplacing (const juce::File& temporary, const juce::File& target);
};
