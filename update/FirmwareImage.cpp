/*
 * Decodes a firmware image's header, notes and payload state, and makes the immutable CheckedImage
 * an update writes from once every condition holds. open() reads the whole file and goes straight
 * to takeRead(); openWithoutDigest() shows the header first, and adoptRead() later compares it
 * with the whole read. Both sources, file and memory, meet in readHeaderFields() through a reader
 * function. takeRead() stores the digests, then checks the signature, then calls makeChecked(),
 * which depends on both. clearLoaded() resets what a header read fills, clearCheck() what the
 * whole read established.
 */
#include "FirmwareImage.h"

#include "trust/ImageSignature.h"
#include "update/CheckedImage.h"
#include "update/ImageTrust.h"

#include <algorithm>
#include <cstring>

namespace
{

const char magic[] = { 'V', 'E', 'K', ' ', 'D', 'F', 'U' };

std::uint16_t get16 (const std::uint8_t* p) noexcept
{
    return static_cast<std::uint16_t> (p[0] | (p[1] << 8));
}

// Each byte is widened to unsigned before its shift, as a top byte of 0x80 or more would not fit a
// signed int. FF FF FF FF gives -1, so sizes and offsets can come out negative and callers have to
// allow for it.
std::int32_t get32 (const std::uint8_t* p) noexcept
{
    return static_cast<std::int32_t> (static_cast<std::uint32_t> (p[0])
                                      | (static_cast<std::uint32_t> (p[1]) << 8)
                                      | (static_cast<std::uint32_t> (p[2]) << 16)
                                      | (static_cast<std::uint32_t> (p[3]) << 24));
}

// The reverse of get32, low byte first: 956 is written as BC 03 00 00.
void put32 (std::uint8_t* p, std::int64_t value) noexcept
{
    const auto v = static_cast<std::uint32_t> (value);

    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t> (v >> (8 * i));
}

/// An 8-bit header text: one Latin-1 character per byte, up to the first zero byte or the
/// end of its field.
juce::String latin1Text (const std::uint8_t* field, size_t width)
{
    // The widest field has 256 characters; the loop never writes the last place, so the zero there
    // ends the string even when the field has none.
    std::array<juce::juce_wchar, 257> chars {};
    size_t n = 0;

    while (n < width && n < chars.size() - 1 && field[n] != 0)
    {
        chars[n] = static_cast<juce::juce_wchar> (field[n]);
        ++n;
    }

    return juce::String (juce::CharPointer_UTF32 (chars.data()));
}

/// Reads `size` bytes at `offset`, as far as the file holds them. A negative offset or a size
/// of 0 or less gives nothing; nothing is allocated beyond what the file holds.
template <typename ReadAt>
juce::MemoryBlock readArea (const ReadAt& readAt, juce::int64 total, juce::int64 offset, juce::int64 size)
{
    juce::MemoryBlock data;

    if (offset < 0 || size <= 0 || offset >= total)
        return data;

    // Subtracting from the total avoids adding two numbers taken from the file. With 1000 bytes in
    // the file, offset 900 and size 200 give 100 bytes.
    const auto available = juce::jmin (size, total - offset);

    if (available > std::numeric_limits<int>::max())
        return data;

    data.setSize (static_cast<size_t> (available));
    const auto got = readAt (offset, data.getData(), available);
    // A short read shrinks the block to what arrived, and a failure (-1) empties it.
    data.setSize (static_cast<size_t> (juce::jmax<juce::int64> (0, got)));
    return data;
}

template <typename ReadAt>
bool readExactly (const ReadAt& readAt, juce::int64 offset, void* dest, juce::int64 count)
{
    return readAt (offset, dest, count) == count;
}

/// Reads from the bytes of the whole read as readArea and readExactly read a file: up to
/// `count` bytes at `offset`, -1 outside them.
auto readerOf (const ImageBytes& bytes)
{
    // The lambda holds a bare pointer, so the bytes must outlive it. An offset exactly at the end
    // is accepted and copies 0 bytes.
    return [data = bytes.data(), size = bytes.getSize()] (juce::int64 offset, void* dest, juce::int64 count) -> juce::int64
    {
        if (offset < 0 || offset > size || count < 0)
            return -1;

        const auto n = juce::jmin (count, size - offset);
        std::memcpy (dest, data + offset, static_cast<size_t> (n));
        return n;
    };
}

/// The same bytes; two empty blocks (whose data may be null) are the same.
bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b) noexcept
{
    return a.getSize() == b.getSize() && (a.getSize() == 0 || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}

} // namespace

FirmwareImage::FirmwareImage() = default;
FirmwareImage::~FirmwareImage() = default;

void FirmwareImage::clearLoaded()
{
    header = {};
    payloadState = PayloadState::complete;
    payloadBytesPresent = 0;
    postUpdateBlock.fill (0);
    headerRead = false;
    notes.clear();
    notesBytes.reset();
}

// This gives up only the image's own share of the CheckedImage: an update that already holds one
// keeps it.
void FirmwareImage::clearCheck()
{
    sentBytesDigest.clear();
    payloadDigest.clear();
    payloadDigestBytes = 0;
    signature = {};
    signatureDecision = SignaturePolicy::Decision::notSigned;
    checked.reset();
}

bool FirmwareImage::open (const juce::String& newPath)
{
    return load (newPath, true);
}

bool FirmwareImage::openWithoutDigest (const juce::String& newPath)
{
    return load (newPath, false);
}

bool FirmwareImage::load (const juce::String& newPath, bool withDigest)
{
    clearCheck();
    bytes.reset();
    readPosition = 0;
    wholeRead = false;
    changedWhileRead = false;
    valid = false;

    if (! withDigest)
    {
        // readHeaderFromFile() opens `path`, so it has to be set first.
        path = newPath;
        valid = readHeaderFromFile();
        return valid;
    }

    const auto read = ImageFileRead::of (newPath, payloadOf);
    fileProblem = read.problem;

    // When there was no file to read, the former path stays.
    if (fileProblem == RegularFile::Reason::none)
        path = newPath;

    if (! read.isWhole())
    {
        clearLoaded();
        return false;
    }

    bytes = read.bytes;
    valid = readHeaderFromBytes();

    // Bytes that are no firmware image are let go, so read() and saveAsVersion2() have nothing to
    // work from.
    if (valid)
        takeRead (read);
    else
        bytes.reset();

    return valid;
}

ImageFileRead::Payload FirmwareImage::payloadOf (const std::uint8_t* first, juce::int64 count, juce::int64)
{
    if (count < baseHeaderSize || std::memcmp (first, magic, sizeof (magic)) != 0)
        return { {}, 0, false };

    const auto size = static_cast<juce::int64> (static_cast<std::uint32_t> (get32 (first + 564)));
    const auto offset = static_cast<juce::int64> (get32 (first + 568));
    // The payload size is taken as unsigned, but the count of bytes to send is 0 when the signed
    // field is not positive. A size of 1100 gives two blocks, 1080 bytes.
    return { { offset, size }, get32 (first + 564) > 0 ? size / blockSize * blockSize : 0 };
}

void FirmwareImage::adoptRead (const ImageFileRead::Result& read)
{
    // Only the first whole read counts, and only for an image whose header was accepted before.
    if (! valid || wholeRead)
        return;

    // What was shown before the whole read, to compare with what that read holds.
    const auto rawBefore = header.raw;
    // The raw bytes of the notes are kept, not the shown text: that depends on the current
    // language and could differ though the file did not.
    const auto notesBefore = notesBytes;
    const auto blockBefore = postUpdateBlock;

    bytes = read.bytes;
    // The order matters: isWhole() is tested before the bytes are used, and readHeaderFromBytes()
    // overwrites the header, notes and block, which is why they were copied above.
    const bool same = read.isWhole() && readHeaderFromBytes()
                   && header.raw == rawBefore && sameBytes (notesBytes, notesBefore) && postUpdateBlock == blockBefore;

    if (! same)
    {
        // What would be sent or shown is not what was shown: nothing of it is trusted.
        wholeRead = true;
        // Set for a read that was not whole too. As wholeRead is now true, a later adoptRead()
        // returns at once and cannot make this image writable.
        changedWhileRead = true;
        clearCheck();
        return;
    }

    takeRead (read);
}

// Both callers have tested isWhole() and set `valid`, which isComplete() needs. wholeRead is set
// first because isSignatureAccepted(), used by makeChecked(), is false without it.
void FirmwareImage::takeRead (const ImageFileRead::Result& read)
{
    wholeRead = true;
    payloadDigest = read.payloadDigest;
    payloadDigestBytes = read.payloadBytes;
    sentBytesDigest = isComplete() ? read.sentBytesDigest : juce::String();
    checkSignature (*read.fileDigest);
    makeChecked();
}

void FirmwareImage::makeChecked()
{
    // isWritable() only tests this pointer, so an earlier CheckedImage must go before the
    // conditions are looked at again.
    checked.reset();

    if (isComplete() && isSignatureAccepted() && sentBytesDigest.isNotEmpty() && ! changedWhileRead && bytes != nullptr)
        checked = std::make_shared<const CheckedImage> (bytes, header, postUpdateBlock, sentBytesDigest, signature);
}

void FirmwareImage::setTrust (std::shared_ptr<const ImageTrust> trustToUse)
{
    trust = std::move (trustToUse);
    // Passing null goes back to the standard trust, read afresh at the next check. An image
    // already loaded keeps its decision.
    explicitTrust = trust != nullptr;
}

void FirmwareImage::checkSignature (const Blake2b512::Digest& fileDigest)
{
    // Keys and policy as they are now: a key added while the window is open counts for the
    // next image chosen.
    if (! explicitTrust)
        trust = ImageTrust::standard();

    // The signature file is looked for by `path`, which must already name this image; the digest
    // is that of the copy in memory.
    signature = ImageSignature::check (fileDigest, ImageSignature::readSignatureFileOf (juce::File (path)), trust->keys);
    signatureDecision = trust->policy.decide (signature);
}

void FirmwareImage::checkPayload (juce::int64 fileLength)
{
    // The smallest allowed offset depends on the format: 600 is fine for format 0 but lies inside
    // the header of format 2.
    const juce::int64 headerSize = header.formatVersion == 2 ? extendedHeaderSize : baseHeaderSize;
    const juce::int64 size = header.payloadSize;
    const juce::int64 offset = header.payloadOffset;

    payloadBytesPresent = 0;

    if (size < 0)
        payloadState = PayloadState::negativeSize;
    else if (offset < headerSize)
        payloadState = PayloadState::insideHeader;
    else
    {
        // An offset past the end makes the difference negative, and the limit turns that into 0.
        // With size 1080, offset 956 and a file of 1500 bytes, 544 are present and the state is
        // pastEnd. A size of 0 is not past the end but holds no whole block.
        payloadBytesPresent = juce::jlimit<juce::int64> (0, size, fileLength - offset);
        payloadState = payloadBytesPresent < size ? PayloadState::pastEnd
                     : size < blockSize             ? PayloadState::noWholeBlock
                                                    : PayloadState::complete;
    }
}

// Together with getBytesNotSent() this accounts for the whole payload: 2000 bytes are 3 blocks and
// 380 bytes left over.
juce::int64 FirmwareImage::getBlockCount() const noexcept
{
    return header.payloadSize > 0 ? header.payloadSize / blockSize : 0;
}

juce::int64 FirmwareImage::getBytesNotSent() const noexcept
{
    return header.payloadSize > 0 ? header.payloadSize % blockSize : 0;
}

bool FirmwareImage::readHeader()
{
    // After the whole read the header comes from its bytes again (for another language's
    // notes): the file is not read a second time.
    const bool read = bytes != nullptr ? readHeaderFromBytes() : readHeaderFromFile();

    // Without a header there is nothing the earlier check could stand for, so the image stops
    // being writable. A successful reread keeps the check.
    if (! read)
        clearCheck();

    return read;
}

bool FirmwareImage::readHeaderFromBytes()
{
    return readHeaderFields (readerOf (*bytes), bytes->getSize());
}

bool FirmwareImage::readHeaderFromFile()
{
    auto file = ImageFileRead::openFile (path);
    fileProblem = file.getReason();

    if (! file.isOpen())
    {
        clearLoaded();
        return false;
    }

    return readHeaderFields ([&file] (juce::int64 offset, void* dest, juce::int64 count) { return file.readAt (offset, dest, count); },
                             file.getSize());
}

bool FirmwareImage::readHeaderFields (const ReadAt& readAt, juce::int64 fileLength)
{
    clearLoaded();
    auto& raw = header.raw;

    // The bytes go directly into header.raw, so a refused file needs the whole header wiped, not
    // just its decoded fields.
    if (! readExactly (readAt, 0, raw.data(), baseHeaderSize) || std::memcmp (raw.data(), magic, sizeof (magic)) != 0)
    {
        header = {};
        return false;
    }

    // Read as signed, a byte of FF is version -1, which hasFormatVersion (0) rejects.
    header.formatVersion = static_cast<std::int8_t> (raw[7]);
    header.vendorId = get16 (raw.data() + 16);
    header.productId = get16 (raw.data() + 18);
    header.product = latin1Text (raw.data() + 20, 256);
    header.manufacturer = latin1Text (raw.data() + 276, 256);
    header.version = latin1Text (raw.data() + 532, 20);
    header.notesSize = get32 (raw.data() + 552);
    header.notesOffset = get32 (raw.data() + 556);
    header.payloadSize = get32 (raw.data() + 564);
    header.payloadOffset = get32 (raw.data() + 568);

    // The minimum cuts a large size to 4 MiB and lets a negative one through, for which readArea()
    // gives an empty block.
    const auto notesData = readArea (readAt, fileLength, header.notesOffset, juce::jmin (header.notesSize, maxNotesBytes));

    if (! acceptedManufacturers.isEmpty() && ! acceptedManufacturers.contains (header.manufacturer))
    {
        header = {};
        return false;
    }

    notesBytes = juce::MemoryBlock (notesData.getData(), notesData.getSize());   // (an empty block's copy would pass null to memcpy)
    notes = juce::String::createStringFromData (notesData.getData(), static_cast<int> (notesData.getSize()));
    const auto key = juce::translate ("langKey");
    const auto openAt = notes.indexOf ("[" + key + "]");
    const auto closeAt = notes.indexOf ("[/" + key + "]");

    // With neither tag present both positions are -1 and all the notes stay; the same holds when
    // only the closing tag is missing. For key "en", "[en]Hi[/en]" has its tags at 0 and 6, and
    // the text from 4 to 6 is "Hi".
    if (closeAt > openAt)
        notes = notes.substring (openAt + key.length() + 2, closeAt);

    checkPayload (fileLength);
    headerRead = true;

    if (header.formatVersion == 2)
    {
        std::array<std::uint8_t, extendedHeaderSize> extended {};

        // Reading into a separate array keeps the 572 bytes already in raw when the file is
        // shorter than 956. Such a file still counts as read, with its post-update fields and
        // block left zero.
        if (readExactly (readAt, 0, extended.data(), extendedHeaderSize))
        {
            raw = extended;
            header.postUpdateBlockSize = get32 (raw.data() + 576);
            header.postUpdateBlockOffset = get32 (raw.data() + 580);

            // A read that stops early may have filled part of the block: with 2100 bytes in the
            // file and offset 2000, 100 bytes arrive. Zeroing it again keeps a partial block from
            // being used.
            if (header.postUpdateBlockSize == postUpdateBlockSize && header.postUpdateBlockOffset >= 0
                && ! readExactly (readAt, header.postUpdateBlockOffset, postUpdateBlock.data(), postUpdateBlockSize))
                postUpdateBlock.fill (0);
        }
    }

    return true;
}

bool FirmwareImage::hasFormatVersion (int minVersion) const noexcept
{
    return valid && static_cast<std::int8_t> (header.raw[7]) >= minVersion;
}

int FirmwareImage::seekTo (int section)
{
    const auto size = bytes != nullptr ? bytes->getSize() : 0;
    // Clamping to the size keeps the remainder that read() computes from going negative.
    readPosition = section != 1 ? 0 : header.payloadOffset >= 0 ? juce::jmin<juce::int64> (header.payloadOffset, size) : size;
    return 0;
}

int FirmwareImage::read (void* dest, int count)
{
    if (bytes == nullptr || ! wholeRead || dest == nullptr || count <= 0)
        return 0;

    const auto n = static_cast<int> (juce::jmin<juce::int64> (count, bytes->getSize() - readPosition));
    std::memcpy (dest, bytes->data() + readPosition, static_cast<size_t> (n));
    readPosition += n;
    return n;
}

int FirmwareImage::postUpdateDelaySeconds (const std::array<std::uint8_t, postUpdateBlockSize>& block) noexcept
{
    return get32 (block.data());
}

void FirmwareImage::addAcceptedManufacturer (const juce::String& manufacturer)
{
    acceptedManufacturers.add (manufacturer);
}

bool FirmwareImage::saveAsVersion2 (const juce::String& targetPath)
{
    if (bytes == nullptr || bytes->getSize() < baseHeaderSize)
        return false;

    const auto size = bytes->getSize();
    const auto readAt = readerOf (*bytes);

    std::array<std::uint8_t, extendedHeaderSize> out {};
    // The ids, texts and version carry over unchanged; the bytes from 572 on start as zero.
    std::memcpy (out.data(), bytes->data(), baseHeaderSize);

    if (std::memcmp (out.data(), magic, sizeof (magic)) != 0)
        return false;

    // Both areas must be read before the put32 calls below replace the old offsets and sizes in
    // `out`.
    const auto notesData = readArea (readAt, size, get32 (out.data() + 556), get32 (out.data() + 552));
    const auto payload = readArea (readAt, size, get32 (out.data() + 568), get32 (out.data() + 564));
    const auto notesOffset = static_cast<std::int64_t> (extendedHeaderSize);
    const auto payloadOffset = notesOffset + static_cast<std::int64_t> (notesData.getSize());
    // The parts follow each other without gaps: 100 bytes of notes and 1080 of payload put the
    // notes at 956, the payload at 1056 and the block at 2136.
    const auto blockOffset = payloadOffset + static_cast<std::int64_t> (payload.getSize());

    out[7] = 2;
    put32 (out.data() + 552, static_cast<std::int64_t> (notesData.getSize()));
    put32 (out.data() + 556, notesOffset);
    put32 (out.data() + 564, static_cast<std::int64_t> (payload.getSize()));
    put32 (out.data() + 568, payloadOffset);
    put32 (out.data() + 576, postUpdateBlockSize);
    put32 (out.data() + 580, blockOffset);

    std::array<std::uint8_t, postUpdateBlockSize> block {};
    // The first field is the delay that postUpdateDelaySeconds() reads back; the rest of the block
    // is zero.
    put32 (block.data(), 15);

    const juce::File target (targetPath);
    // FileOutputStream appends to an existing file, so an old target has to go first.
    target.deleteFile();

    juce::FileOutputStream file (target, 32768);

    if (! file.openedOk())
        return false;

    // The chain stops at the first failed write. Up to 32768 bytes may still sit in the buffer, so
    // the status is read only after the flush, when a full disk would show.
    return file.write (out.data(), out.size())
        && file.write (notesData.getData(), notesData.getSize())
        && file.write (payload.getData(), payload.getSize())
        && file.write (block.data(), block.size())
        && (file.flush(), file.getStatus().wasOk());
}
