#pragma once

#include "trust/SignatureCheck.h"
#include "trust/SignaturePolicy.h"
#include "update/ImageFileRead.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <cstdint>
#include <memory>

/// A firmware image file ("*.bin", magic "VEK DFU", format versions 0 and 2): its header, its
/// notes, its signature's check, and the checked bytes every update writes from. The texts
/// that describe it are the front ends' (ui/ImageDescription for the screen).
///
/// The file is read once, whole (ImageFileRead), into memory of the program's own; the header,
/// the notes, the post-update block, both digests and the signature's check all come from that
/// copy, and nothing reads the file again: an update sends the bytes that were checked
/// (getChecked), whatever happens to the file afterwards.
///
/// Threading: everything belongs to the message thread. What an update needs it takes at its
/// start, as the immutable CheckedImage, which any thread may read.
///
/// Every field of the file is untrusted: texts are cut at their fields, and the notes and the
/// post-update block are read only as far as the file really holds them.
///
/// A detached signature beside the file (IMAGE.minisig) is checked against the trusted keys
/// over the bytes of that one read. An image whose signature the policy refuses is never
/// written.
struct ImageTrust;
class CheckedImage;
class FirmwareImage final
{
public:
    static constexpr int baseHeaderSize = 572;     ///< header of every format
    static constexpr int extendedHeaderSize = 956; ///< header of format version 2
    static constexpr int postUpdateBlockSize = 256;
    static constexpr std::int32_t maxNotesBytes = 4 * 1024 * 1024; ///< longer notes are cut: they are only shown

    /// The payload goes to the device in blocks of this many bytes, whole blocks only: bytes
    /// after the last whole block are never sent.
    static constexpr int blockSize = 540;

    /// Whether the payload the header describes can be sent as it is.
    enum class PayloadState
    {
        complete,      ///< it lies wholly inside the file, after the header, and holds a whole block
        pastEnd,       ///< it reaches past the end of the file (an interrupted download)
        insideHeader,  ///< its offset points into the header (or before the file)
        negativeSize,  ///< its size field is negative as a signed number
        noWholeBlock   ///< it lies in the file but is shorter than one block: an update would send nothing
    };

    /// The header fields, decoded from `raw`. All zero / empty unless the last header read succeeded.
    struct Header
    {
        std::uint16_t vendorId = 0;
        std::uint16_t productId = 0;
        juce::String product;               ///< Latin-1, at most 256 characters
        juce::String manufacturer;          ///< Latin-1, at most 256 characters
        juce::String version;               ///< Latin-1, at most 20 characters
        int formatVersion = 0;              ///< the signed format byte: 0, 2, or anything else (read like 0)
        std::int32_t notesSize = 0;
        std::int32_t notesOffset = 0;
        std::int32_t payloadSize = 0;       ///< the write thread takes it as unsigned
        std::int32_t payloadOffset = 0;
        std::int32_t postUpdateBlockSize = 0;   ///< format 2 only; the block is read only when 256
        std::int32_t postUpdateBlockOffset = 0; ///< format 2 only
        std::array<std::uint8_t, extendedHeaderSize> raw {}; ///< bytes 572.. are meaningful for format 2 only
    };

    FirmwareImage();
    ~FirmwareImage();

    /// Reads the file at `path` whole, once (ImageFileRead), and takes everything from that
    /// copy. False (and an empty, not valid image) when the path names no regular file (a
    /// FIFO or device node is refused, never waited on: getFileProblem), the file cannot be
    /// read to its end, or it is no firmware image (see readHeader). A valid image whose
    /// payload cannot be sent is still opened (its header can be shown) but is
    /// not complete. Every valid one has its signature checked.
    bool open (const juce::String& path);

    /// As open, but reading only the header, the notes and the post-update block, to show
    /// them at once: the owner reads the whole file elsewhere (ImageFileRead::of with
    /// payloadOf, on another thread) and gives the result to adoptRead. Until then the image
    /// is never written.
    bool openWithoutDigest (const juce::String& path);

    /// Where the payload lies, from the header's first bytes (for ImageFileRead::of).
    static ImageFileRead::Payload payloadOf (const std::uint8_t* first, juce::int64 count, juce::int64 fileSize);

    /// Takes the result of the whole read: every part is taken from its copy. When the parts
    /// it holds are not the ones openWithoutDigest showed (the file changed between the two
    /// reads: wasChangedWhileRead), or the file could not be read whole, the image is never
    /// written. Then checks the signature.
    void adoptRead (const ImageFileRead::Result& read);

    /// Why the last open found no file to read (RegularFile::Reason::none when it did).
    RegularFile::Reason getFileProblem() const noexcept  { return fileProblem; }

    /// What an update writes: the checked bytes and everything the transfer needs, immutable
    /// and shared; null unless isWritable().
    const std::shared_ptr<const CheckedImage>& getChecked() const noexcept { return checked; }

    /// The trusted keys and the policy the signature is checked against; without them, the
    /// standard ones are read at each whole read. Set before open.
    void setTrust (std::shared_ptr<const ImageTrust> trustToUse);

    /// What the trust was at the last check (none before it).
    const std::shared_ptr<const ImageTrust>& getTrust() const noexcept { return trust; }

    /// The check of the signature beside the file; Status::none until the whole read.
    const SignatureCheck& getSignature() const noexcept     { return signature; }

    /// What the policy made of the signature: anything but `allowed` keeps the image from
    /// ever being written. `notSigned` also until the whole read.
    SignaturePolicy::Decision getSignatureDecision() const noexcept { return signatureDecision; }
    bool isSignatureAccepted() const noexcept { return wholeRead && signatureDecision == SignaturePolicy::Decision::allowed; }

    /// Complete, read whole with the parts it shows unchanged, and its signature accepted:
    /// what an update may write.
    bool isWritable() const noexcept { return checked != nullptr; }

    /// The whole file was read (adoptRead) since it was opened.
    bool wasReadWhole() const noexcept                  { return wholeRead; }

    /// The header or notes the whole read found differ from those read before.
    bool wasChangedWhileRead() const noexcept           { return changedWhileRead; }

    /// Takes the header again from the bytes read (from the file only before the whole read)
    /// and picks the notes of the current language. False when the bytes are fewer than 572,
    /// have a wrong magic or a manufacturer outside a non-empty accepted list; then the header
    /// and post-update block are zero (hasHeader is false). Does not change isValid().
    bool readHeader();

    /// The last header read succeeded: the header, notes and payload state are the file's.
    bool hasHeader() const noexcept                 { return headerRead; }

    bool isValid() const noexcept                   { return valid; }

    /// Valid, and its payload can be sent (PayloadState::complete: all in the file, at least
    /// one whole block): only such an image is ever written into a device.
    bool isComplete() const noexcept                { return valid && payloadState == PayloadState::complete; }
    PayloadState getPayloadState() const noexcept   { return payloadState; }

    /// The payload bytes the file holds from the payload offset on, at most its size.
    juce::int64 getPayloadBytesPresent() const noexcept { return payloadBytesPresent; }

    /// The whole blocks an update sends, and the bytes after them that are not sent (0 for a
    /// negative size).
    juce::int64 getBlockCount() const noexcept;
    juce::int64 getBytesNotSent() const noexcept;

    /// The SHA-256 (lowercase hex) of the bytes an update sends (the whole blocks), taken by the
    /// whole read; empty unless isComplete().
    const juce::String& getSentBytesDigest() const noexcept { return sentBytesDigest; }

    /// The SHA-256 of the payload as far as the file holds it (from the payload offset, its
    /// size taken as unsigned), and how many bytes that is; empty before the whole read.
    const juce::String& getPayloadDigest() const noexcept   { return payloadDigest; }
    juce::int64 getPayloadDigestBytes() const noexcept      { return payloadDigestBytes; }

    /// Valid, and the signed format byte is at least `minVersion`.
    bool hasFormatVersion (int minVersion) const noexcept;

    /// 1: the read position goes to the payload offset (to the end of the file when that
    /// offset is negative); anything else: to the start. Returns 0.
    int seekTo (int section);

    /// Copies up to `count` bytes of the file as it was read whole from the read position; the
    /// number copied, 0 at the end of the file or before the whole read.
    int read (void* dest, int count);

    const Header& getHeader() const noexcept         { return header; }

    /// The notes to show: the part for the current language ("[key]...[/key]"
    /// by the catalogue's "langKey"), or all of them when there is no such part.
    const juce::String& getNotes() const noexcept       { return notes; }
    const juce::String& getPath() const noexcept     { return path; }

    /// The 256-byte post-update block: all zero unless read from a format 2 file.
    const std::array<std::uint8_t, postUpdateBlockSize>& getPostUpdateBlock() const noexcept { return postUpdateBlock; }

    /// Seconds to wait after the last block: the block's first signed 32-bit field.
    static int postUpdateDelaySeconds (const std::array<std::uint8_t, postUpdateBlockSize>& block) noexcept;
    int getPostUpdateDelaySeconds() const noexcept  { return postUpdateDelaySeconds (postUpdateBlock); }

    /// Restricts the images that load to these manufacturer texts (exact). Empty list = any.
    void addAcceptedManufacturer (const juce::String& manufacturer);

    /// Writes a format 2 copy of the loaded file (as it was read whole) to `targetPath`: header,
    /// notes, payload and a post-update block with a 15-second delay. Notes and payload are
    /// carried as far as the file holds them, and the copy's size fields say what it really
    /// carries. False before a whole read or when the target cannot be written.
    bool saveAsVersion2 (const juce::String& targetPath);

private:
    /// Reads up to `count` bytes at `offset`; the number read, -1 on failure.
    using ReadAt = std::function<juce::int64 (juce::int64 offset, void* dest, juce::int64 count)>;

    bool load (const juce::String& path, bool withDigest);
    bool readHeaderFields (const ReadAt& readAt, juce::int64 fileLength);
    bool readHeaderFromBytes();
    bool readHeaderFromFile();
    void clearLoaded();
    void clearCheck();
    void takeRead (const ImageFileRead::Result& read);
    void checkSignature (const Blake2b512::Digest& fileDigest);
    void makeChecked();
    void checkPayload (juce::int64 fileLength);

    bool valid = false;
    juce::String path;
    RegularFile::Reason fileProblem = RegularFile::Reason::none;
    bool headerRead = false;
    juce::String notes;
    Header header;
    PayloadState payloadState = PayloadState::complete;
    juce::int64 payloadBytesPresent = 0;
    juce::String sentBytesDigest, payloadDigest;
    juce::int64 payloadDigestBytes = 0;
    juce::MemoryBlock notesBytes;       // the notes area as the header read found it
    bool wholeRead = false;
    bool changedWhileRead = false;
    std::shared_ptr<const ImageTrust> trust;
    bool explicitTrust = false;
    SignatureCheck signature;
    SignaturePolicy::Decision signatureDecision = SignaturePolicy::Decision::notSigned;
    std::array<std::uint8_t, postUpdateBlockSize> postUpdateBlock {};
    std::shared_ptr<const ImageBytes> bytes;     // the whole file, as the one read found it
    std::shared_ptr<const CheckedImage> checked; // made from `bytes` for a writable image
    juce::int64 readPosition = 0;
    juce::StringArray acceptedManufacturers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareImage)
};
