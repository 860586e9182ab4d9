#pragma once

#include <juce_core/juce_core.h>

#include <string>

/// A small file read whole as bytes: a key, a signature, the policy. Telling an absent file
/// from one that is there but cannot be read matters: an image without a signature is
/// unsigned, one whose signature cannot be read is not. Opened as RegularFile opens: a FIFO or
/// a device of that name is `unreadable` and never waited for.
struct SmallFile
{
    enum class State
    {
        absent,      ///< no file and no link of that name
        unreadable,  ///< something of that name is there but gives no bytes: `problem` says why
        read         ///< `bytes` hold the whole file
    };

    State state = State::absent;
    std::string bytes;
    juce::String problem;   ///< for `unreadable`: "it is a folder", "it is a FIFO (named pipe), not a file", "Permission denied", ...

    /// Reads the file; larger than `maxBytes` is `unreadable` (such a file is not what it claims).
    static SmallFile read (const juce::File& file, size_t maxBytes);
};
