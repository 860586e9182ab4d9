#pragma once

#include "trust/Blake2b512.h"
#include "update/ImageBytes.h"
#include "kit/util/RegularFile.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>

/// The one read of a whole image file, from its first byte to its last, into memory of the
/// program's own (ImageBytes): the BLAKE2b-512 a detached signature signs and the SHA-256 of
/// the payload are taken of exactly those bytes, and every part the program shows and sends
/// is taken from them afterwards. Nothing reads the file again, so a file changed after its
/// check changes nothing that is shown or sent.
///
/// The two digests are taken side by side (the SHA-256 on a thread of its own, following the
/// read), so that the read takes about as long as the slower of them.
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

    /// Where the payload lies, as the header says: the whole area (as far as the file holds
    /// it), and how many of its first bytes an update sends. Not an image: the rest of the
    /// file is not read.
    struct Payload
    {
        Area area;
        juce::int64 sentBytes = 0;
        bool isImage = true;
    };

    /// Finds the payload from the file's first bytes (at most 956; fewer when the file is
    /// shorter) and the file's size. Called on the reading thread, before the rest is read.
    using PayloadOf = std::function<Payload (const std::uint8_t* first, juce::int64 count, juce::int64 fileSize)>;

    struct Result
    {
        RegularFile::Reason problem = RegularFile::Reason::none;   ///< why the file could not be opened
        bool readFailed = false;                       ///< opened, but not read to its end (or no memory for it)
        bool notAnImage = false;                       ///< its first bytes are no image's header: the rest was not read
        std::shared_ptr<const ImageBytes> bytes;       ///< the whole file as read; null unless read whole
        std::optional<Blake2b512::Digest> fileDigest;  ///< of `bytes`
        juce::String payloadDigest;                    ///< SHA-256 of the payload as far as the file holds it
        juce::int64 payloadBytes = 0;                  ///< how many bytes payloadDigest covers
        juce::String sentBytesDigest;                  ///< SHA-256 of the bytes sent; empty unless the file holds them all

        bool isWhole() const noexcept                  { return bytes != nullptr && fileDigest.has_value(); }
    };

    /// Reads the file at `path` once (opened as openFile opens it).
    static Result of (const juce::String& path, const PayloadOf& payloadOf);

    /// The header's offsets and sizes are 32-bit: no part of an image lies past 4 GiB.
    static constexpr juce::int64 maxFileSize = juce::int64 (1) << 32;

    /// Opens the image file as every read of it does: never blocking, a regular file of at
    /// most maxFileSize only (RegularFile).
    static RegularFile openFile (const juce::String& path)  { return RegularFile::open (path, maxFileSize); }

    /// The first bytes given to PayloadOf: the longest header.
    static constexpr juce::int64 headerBytes = 956;

    ImageFileRead() = delete;
};
