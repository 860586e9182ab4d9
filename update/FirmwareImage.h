#pragma once

#include "trust/SignatureCheck.h"
#include "trust/SignaturePolicy.h"
#include "update/ImageFileRead.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>

/// A firmware image file ("*.bin", magic "VEK DFU", format versions 0 and 2): its header, the
/// description the updater screen shows, and the stream the write thread reads the payload from.
///
/// Threading: `open`, `readHeader` and the accessors belong to the message thread; `seekTo` and
/// `read` to the write thread. There is no lock: the owner never reloads the image while a
/// write thread runs, and stops the thread before destroying the image.
///
/// Every field of the file is untrusted: texts are cut at their fields, and the notes and the
/// post-update block are read only as far as the file really holds them.
///
/// A detached signature beside the file (IMAGE.minisig) is checked against the trusted keys
/// when the whole file has been read (ImageFileRead): the signature, the digest of the bytes
/// sent and the parts shown all come from that one read. An image whose signature the policy
/// refuses is never written.
struct ImageTrust;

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

    /// Loads the file at `path`. False (and an empty, not valid image) when the path names no
    /// regular file (a FIFO or device node is refused at once, never opened) or the header
    /// cannot be read; see readHeader. A valid image whose payload cannot be sent is still
    /// opened (its header and description are shown) but is not complete. A valid image is
    /// then read whole once (adoptRead): a complete one has the digest of the bytes an update
    /// sends, and every one has its signature checked.
    bool open (const juce::String& path);

    /// As open, but without the read of the whole file: the owner does it elsewhere
    /// (ImageFileRead::of with getAreas(), on another thread) and gives the result to
    /// adoptRead. Until then the image is never written.
    bool openWithoutDigest (const juce::String& path);

    /// Where the parts that the whole read copies and digests lie in the file.
    ImageFileRead::Areas getAreas() const;

    /// Takes the result of the whole read: the digest of the bytes sent, when the parts it
    /// copied are the ones the header read found (else the file changed between the two reads:
    /// wasChangedWhileRead, and the image is never written), then checks the signature.
    void adoptRead (const ImageFileRead::Result& read);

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
    bool isWritable() const noexcept { return isComplete() && isSignatureAccepted() && sentBytesDigest.isNotEmpty(); }

    /// The whole file was read (adoptRead) since it was opened.
    bool wasReadWhole() const noexcept                  { return wholeRead; }

    /// The header or notes the whole read found differ from those read before.
    bool wasChangedWhileRead() const noexcept           { return changedWhileRead; }

    /// Reads the header of the file last opened again and rebuilds the description in the
    /// current language. False when the file cannot be opened, holds fewer than 572 bytes, has
    /// a wrong magic or a manufacturer outside a non-empty accepted list; then the header and
    /// post-update block are zero and the description empty. Does not change isValid(). The
    /// description ends with what is wrong with the payload, if anything, and the bytes after
    /// the last whole block that are not sent.
    bool readHeader();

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

    /// The SHA-256 (lowercase hex) of the bytes an update sends (the whole blocks), taken when
    /// the image was opened; empty unless isComplete(). The write thread checks what it sends
    /// against it.
    const juce::String& getSentBytesDigest() const noexcept { return sentBytesDigest; }

    /// Valid, and the signed format byte is at least `minVersion`.
    bool hasFormatVersion (int minVersion) const noexcept;

    /// 1: the stream goes to the payload offset (to the end of the file when that offset is
    /// negative); anything else: to the start. Returns 0.
    int seekTo (int section);

    /// Reads up to `count` bytes from the stream's position; the number read, 0 at the end of
    /// the file or when nothing is loaded.
    int read (void* dest, int count);

    const Header& getHeader() const noexcept         { return header; }
    const juce::String& getDescription() const noexcept { return description; }

    /// The notes the description shows: the part for the current language ("[key]...[/key]"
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

    /// Writes a format 2 copy of the loaded file to `targetPath`: header, notes, payload and a
    /// post-update block with a 15-second delay. Notes and payload are carried as far as the
    /// file holds them, and the copy's size fields say what it really carries.
    /// False when the source cannot be read or the target cannot be written.
    bool saveAsVersion2 (const juce::String& targetPath);

private:
    bool load (const juce::String& path, bool withDigest);
    bool readHeaderFields();
    void clearLoaded();
    void checkSignature (const Blake2b512::Digest& fileDigest);
    void composeDescription();
    void checkPayload (juce::int64 fileLength);
    juce::String payloadNotes() const;

    bool valid = false;
    juce::String path;
    juce::String description;
    juce::String notes;
    Header header;
    PayloadState payloadState = PayloadState::complete;
    juce::int64 payloadBytesPresent = 0;
    juce::String sentBytesDigest;
    juce::MemoryBlock notesBytes;       // the notes area as the header read found it
    bool wholeRead = false;
    bool changedWhileRead = false;
    std::shared_ptr<const ImageTrust> trust;
    bool explicitTrust = false;
    SignatureCheck signature;
    SignaturePolicy::Decision signatureDecision = SignaturePolicy::Decision::notSigned;
    std::array<std::uint8_t, postUpdateBlockSize> postUpdateBlock {};
    std::unique_ptr<juce::FileInputStream> stream;
    juce::StringArray acceptedManufacturers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareImage)
};
