#pragma once

#include "trust/Blake2b512.h"

#include <juce_core/juce_core.h>

#include <optional>

/// One read of a whole image file, from its first byte to its last, that gives at once the
/// BLAKE2b-512 a detached signature signs, the SHA-256 of the bytes an update sends, and copies
/// of the parts the program shows and acts on (header, notes, post-update block). Because all
/// of them come from the same read, a verified signature vouches for the bytes sent and for
/// the texts shown: a file changed between two reads cannot pass as the signed one.
///
/// Any thread: nothing is shared.
class ImageFileRead final
{
public:
    /// `size` bytes from `offset`; an area with a negative offset or no size is empty.
    struct Area
    {
        juce::int64 offset = 0;
        juce::int64 size = 0;
    };

    struct Areas
    {
        Area header, notes, postUpdateBlock, sentBytes;
    };

    struct Result
    {
        std::optional<Blake2b512::Digest> fileDigest;   ///< none when the file could not be read to its end
        juce::String sentBytesDigest;                   ///< empty unless the file holds all of `sentBytes`
        juce::MemoryBlock header, notes, postUpdateBlock; ///< as far as the file holds each area
    };

    /// Reads the file at `path` once. An area's copy is capped at `maxCopiedBytes`.
    static Result of (const juce::String& path, const Areas& areas);

    static constexpr juce::int64 maxCopiedBytes = 8 * 1024 * 1024;

    ImageFileRead() = delete;
};
