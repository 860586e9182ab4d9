#include "FirmwareImage.h"

#include "trust/ImageSignature.h"
#include "update/ImageTrust.h"
#include "update/SignatureDescription.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace
{

const char magic[] = { 'V', 'E', 'K', ' ', 'D', 'F', 'U' };

std::uint16_t get16 (const std::uint8_t* p) noexcept
{
    return static_cast<std::uint16_t> (p[0] | (p[1] << 8));
}

std::int32_t get32 (const std::uint8_t* p) noexcept
{
    return static_cast<std::int32_t> (static_cast<std::uint32_t> (p[0])
                                      | (static_cast<std::uint32_t> (p[1]) << 8)
                                      | (static_cast<std::uint32_t> (p[2]) << 16)
                                      | (static_cast<std::uint32_t> (p[3]) << 24));
}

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
juce::MemoryBlock readArea (juce::FileInputStream& in, juce::int64 offset, juce::int64 size)
{
    juce::MemoryBlock data;
    const auto total = in.getTotalLength();

    if (offset < 0 || size <= 0 || offset >= total)
        return data;

    const auto available = juce::jmin (size, total - offset);

    if (! in.setPosition (offset) || available > std::numeric_limits<int>::max())
        return data;

    data.setSize (static_cast<size_t> (available));
    const auto got = in.read (data.getData(), static_cast<int> (available));
    data.setSize (static_cast<size_t> (juce::jmax (0, got)));
    return data;
}

/// Only a regular file (or a link to one) is a firmware image: opening a FIFO or a device
/// node for reading can block until another process writes to it.
bool isRegularFile (const juce::String& path)
{
    struct stat info {};
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

/// The same bytes; two empty blocks (whose data may be null) are the same.
bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b) noexcept
{
    return a.getSize() == b.getSize() && (a.getSize() == 0 || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}

bool readExactly (juce::InputStream& in, void* dest, int count)
{
    return in.read (dest, count) == count;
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
    description.clear();
    notes.clear();
    notesBytes.reset();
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
    sentBytesDigest.clear();
    wholeRead = false;
    changedWhileRead = false;
    signature = {};
    signatureDecision = SignaturePolicy::Decision::notSigned;

    if (! isRegularFile (newPath))
    {
        stream.reset();
        clearLoaded();
        valid = false;
        return false;
    }

    path = newPath;
    valid = readHeader();

    if (withDigest && valid)
        adoptRead (ImageFileRead::of (path, getAreas()));

    return valid;
}

ImageFileRead::Areas FirmwareImage::getAreas() const
{
    ImageFileRead::Areas areas;

    if (! valid)
        return areas;

    areas.header = { 0, header.formatVersion == 2 ? extendedHeaderSize : baseHeaderSize };
    areas.notes = { header.notesOffset, juce::jmin (header.notesSize, maxNotesBytes) };

    if (header.formatVersion == 2 && header.postUpdateBlockSize == postUpdateBlockSize)
        areas.postUpdateBlock = { header.postUpdateBlockOffset, postUpdateBlockSize };

    if (isComplete())
        areas.sentBytes = { header.payloadOffset, getBlockCount() * blockSize };

    return areas;
}

void FirmwareImage::adoptRead (const ImageFileRead::Result& read)
{
    if (! valid)
        return;

    const auto areas = getAreas();
    // A format 2 file too short for the extended header was read with its base header only.
    const auto headerSize = static_cast<size_t> (read.header.getSize() == static_cast<size_t> (areas.header.size) ? areas.header.size
                                                                                                                 : baseHeaderSize);
    const bool sameHeader = read.header.getSize() >= headerSize
                         && std::memcmp (read.header.getData(), header.raw.data(), headerSize) == 0;
    const bool sameNotes = sameBytes (read.notes, notesBytes);
    const bool samePostUpdateBlock = areas.postUpdateBlock.size == 0
                                  || (read.postUpdateBlock.getSize() == postUpdateBlockSize
                                          ? std::memcmp (read.postUpdateBlock.getData(), postUpdateBlock.data(), postUpdateBlockSize) == 0
                                          : std::all_of (postUpdateBlock.begin(), postUpdateBlock.end(), [] (auto b) { return b == 0; }));

    wholeRead = true;
    changedWhileRead = ! read.fileDigest || ! sameHeader || ! sameNotes || ! samePostUpdateBlock;

    if (changedWhileRead)
    {
        // What would be sent or shown is not what was read: nothing of it is trusted.
        sentBytesDigest.clear();
        signature = {};
        signatureDecision = SignaturePolicy::Decision::notSigned;
    }
    else
    {
        sentBytesDigest = isComplete() ? read.sentBytesDigest : juce::String();
        checkSignature (*read.fileDigest);
    }

    composeDescription();
}

void FirmwareImage::setTrust (std::shared_ptr<const ImageTrust> trustToUse)
{
    trust = std::move (trustToUse);
    explicitTrust = trust != nullptr;
}

void FirmwareImage::checkSignature (const Blake2b512::Digest& fileDigest)
{
    // Keys and policy as they are now: a key added while the window is open counts for the
    // next image chosen.
    if (! explicitTrust)
        trust = ImageTrust::standard();

    signature = ImageSignature::check (fileDigest, ImageSignature::readSignatureFileOf (juce::File (path)), trust->keys);
    signatureDecision = trust->policy.decide (signature);
}

void FirmwareImage::checkPayload (juce::int64 fileLength)
{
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
        payloadBytesPresent = juce::jlimit<juce::int64> (0, size, fileLength - offset);
        payloadState = payloadBytesPresent < size ? PayloadState::pastEnd
                     : size < blockSize             ? PayloadState::noWholeBlock
                                                    : PayloadState::complete;
    }
}

juce::int64 FirmwareImage::getBlockCount() const noexcept
{
    return header.payloadSize > 0 ? header.payloadSize / blockSize : 0;
}

juce::int64 FirmwareImage::getBytesNotSent() const noexcept
{
    return header.payloadSize > 0 ? header.payloadSize % blockSize : 0;
}

juce::String FirmwareImage::payloadNotes() const
{
    juce::String text;

    switch (payloadState)
    {
        case PayloadState::pastEnd:
            text << juce::translate ("info.incomplete").replace ("{present}", juce::String (payloadBytesPresent))
                                                       .replace ("{expected}", juce::String (header.payloadSize)) << "\n";
            break;
        case PayloadState::insideHeader:  text << juce::translate ("info.insideHeader") << "\n"; break;
        case PayloadState::negativeSize:  text << juce::translate ("info.negativeSize") << "\n"; break;
        case PayloadState::noWholeBlock:
            text << juce::translate ("info.noWholeBlock").replace ("{size}", juce::String (header.payloadSize)) << "\n";
            return text; // the bytes not sent are the whole payload: said already
        case PayloadState::complete:      break;
    }

    if (getBytesNotSent() > 0)
        text << juce::translate ("info.notSent").replace ("{count}", juce::String (getBytesNotSent())) << "\n";

    return text;
}

bool FirmwareImage::readHeader()
{
    // Read again (for another language's notes) after the whole read: what it finds must be
    // what that read vouched for.
    const auto rawBefore = header.raw;
    const auto notesBefore = notesBytes;

    const bool read = readHeaderFields();

    if (wholeRead && ! changedWhileRead && (! read || header.raw != rawBefore || ! sameBytes (notesBytes, notesBefore)))
    {
        changedWhileRead = true;
        sentBytesDigest.clear();
        signature = {};
        signatureDecision = SignaturePolicy::Decision::notSigned;
    }

    if (read)
        composeDescription();

    return read;
}

bool FirmwareImage::readHeaderFields()
{
    clearLoaded();
    stream.reset();

    if (! isRegularFile (path))
        return false;

    auto in = std::make_unique<juce::FileInputStream> (juce::File (path));

    if (! in->openedOk())
        return false;

    auto& raw = header.raw;

    if (! in->setPosition (0) || ! readExactly (*in, raw.data(), baseHeaderSize)
        || std::memcmp (raw.data(), magic, sizeof (magic)) != 0)
    {
        header = {};
        return false;
    }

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

    const auto notesData = readArea (*in, header.notesOffset, juce::jmin (header.notesSize, maxNotesBytes));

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

    if (closeAt > openAt)
        notes = notes.substring (openAt + key.length() + 2, closeAt);

    checkPayload (in->getTotalLength());

    if (header.formatVersion == 2)
    {
        const auto resumeAt = in->getPosition();
        std::array<std::uint8_t, extendedHeaderSize> extended {};

        if (in->setPosition (0) && readExactly (*in, extended.data(), extendedHeaderSize))
        {
            raw = extended;
            header.postUpdateBlockSize = get32 (raw.data() + 576);
            header.postUpdateBlockOffset = get32 (raw.data() + 580);

            if (header.postUpdateBlockSize == postUpdateBlockSize && header.postUpdateBlockOffset >= 0
                && in->setPosition (header.postUpdateBlockOffset)
                && ! readExactly (*in, postUpdateBlock.data(), postUpdateBlockSize))
                postUpdateBlock.fill (0);
        }

        in->setPosition (resumeAt);
    }

    stream = std::move (in);
    return true;
}

void FirmwareImage::composeDescription()
{
    description = juce::translate ("Product:") + header.product + "\n"
                + juce::translate ("Version:") + header.version + "\n"
                + SignatureDescription::headline (*this)
                + payloadNotes()
                + "\n" + SignatureDescription::advice (*this)
                + notes;
}

bool FirmwareImage::hasFormatVersion (int minVersion) const noexcept
{
    return valid && static_cast<std::int8_t> (header.raw[7]) >= minVersion;
}

int FirmwareImage::seekTo (int section)
{
    if (stream != nullptr)
    {
        if (section != 1)
            stream->setPosition (0);
        else
            stream->setPosition (header.payloadOffset >= 0 ? header.payloadOffset : stream->getTotalLength());
    }

    return 0;
}

int FirmwareImage::read (void* dest, int count)
{
    if (stream == nullptr || dest == nullptr || count <= 0)
        return 0;

    return juce::jmax (0, stream->read (dest, count));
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
    juce::FileInputStream in { juce::File (path) };

    if (path.isEmpty() || ! in.openedOk())
        return false;

    std::array<std::uint8_t, extendedHeaderSize> out {};

    if (! readExactly (in, out.data(), baseHeaderSize) || std::memcmp (out.data(), magic, sizeof (magic)) != 0)
        return false;

    const auto notesData = readArea (in, get32 (out.data() + 556), get32 (out.data() + 552));
    const auto payload = readArea (in, get32 (out.data() + 568), get32 (out.data() + 564));

    const auto notesOffset = static_cast<std::int64_t> (extendedHeaderSize);
    const auto payloadOffset = notesOffset + static_cast<std::int64_t> (notesData.getSize());
    const auto blockOffset = payloadOffset + static_cast<std::int64_t> (payload.getSize());

    out[7] = 2;
    put32 (out.data() + 552, static_cast<std::int64_t> (notesData.getSize()));
    put32 (out.data() + 556, notesOffset);
    put32 (out.data() + 564, static_cast<std::int64_t> (payload.getSize()));
    put32 (out.data() + 568, payloadOffset);
    put32 (out.data() + 576, postUpdateBlockSize);
    put32 (out.data() + 580, blockOffset);

    std::array<std::uint8_t, postUpdateBlockSize> block {};
    put32 (block.data(), 15);

    const juce::File target (targetPath);
    target.deleteFile();

    juce::FileOutputStream file (target, 32768);

    if (! file.openedOk())
        return false;

    return file.write (out.data(), out.size())
        && file.write (notesData.getData(), notesData.getSize())
        && file.write (payload.getData(), payload.getSize())
        && file.write (block.data(), block.size())
        && (file.flush(), file.getStatus().wasOk());
}
