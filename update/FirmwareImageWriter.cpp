/*
 * Turns a set of firmware image fields into the bytes of an image file, or into one refusal that
 * says why it cannot. Both build and frame first run check, which stops at the first broken rule,
 * then convert the fields to a Layout and place its parts. layOutFrame computes every offset and
 * produces what surrounds the payload; layOut puts the payload bytes in between. The size rules
 * and the placement share paddingFor and notesArea, so the size that was checked is the size that
 * gets written. Nothing is kept between calls.
 */
#include "update/FirmwareImageWriter.h"

#include "kit/util/Utf8Text.h"
#include "update/FirmwareImage.h"
#include "update/FirmwareVersion.h"
#include "update/HID_Write_Thread.h"

#include <cstring>

static_assert (FirmwareImageWriter::maxPostUpdateDelaySeconds == HID_Write_Thread::maxPostUpdateDelaySeconds,
               "pack refuses exactly the delays the write thread would cut");

namespace
{

using Field = FirmwareImageWriter::Field;
using Cause = FirmwareImageWriter::Cause;
using Refusal = FirmwareImageWriter::Refusal;

// Each text offset plus its width gives the next field: 20 + 256 = 276, 276 + 256 = 532, 532 + 20
// = 552. A change to a field size constant in the header therefore has to be matched here. Bytes
// 560 to 563 and 572 to 575 have no name and stay zero.
constexpr std::size_t magicOffset = 0, formatOffset = 7, vendorOffset = 16, productIdOffset = 18;
constexpr std::size_t productOffset = 20, manufacturerOffset = 276, versionOffset = 532;
constexpr std::size_t notesSizeOffset = 552, notesOffsetOffset = 556, payloadSizeOffset = 564, payloadOffsetOffset = 568;
constexpr std::size_t blockSizeOffset = 576, blockOffsetOffset = 580;

// Writes the low byte first, so 0x1234 becomes 34 12. Both bytes must already exist in the vector,
// since indexing does not grow it.
void put16 (std::vector<std::uint8_t>& file, std::size_t at, std::uint16_t value)
{
    file[at] = static_cast<std::uint8_t> (value);
    file[at + 1] = static_cast<std::uint8_t> (value >> 8);
}

// Low byte first, and only the low 32 bits of the value are stored. Checked images stay within
// maxFileBytes, so their offsets and sizes lose nothing; layOut called directly has no such
// guarantee.
void put32 (std::vector<std::uint8_t>& file, std::size_t at, std::uint64_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        file[at + i] = static_cast<std::uint8_t> (value >> (8 * i));
}

// Copies no terminator and clears nothing. A short text ends in zeros only because the header was
// zero-filled before, and a text as long as the field fills it with no zero after it.
void putText (std::vector<std::uint8_t>& file, std::size_t at, std::size_t width, const std::string& text)
{
    std::memcpy (file.data() + at, text.data(), std::min (text.size(), width));
}

// The index must be 0 to 2, in the order of languageKeys; it is not checked here. A new language
// needs an entry here, in notesField and in standIns as well as in the keys.
const char* languageName (int language)
{
    static const char* const names[] = { "English", "Simplified Chinese", "Traditional Chinese" };
    return names[language];
}

Field notesField (int language)
{
    static const Field fields[] = { Field::notesEn, Field::notesZhCN, Field::notesZhTW };
    return fields[language];
}

/// The languages whose notes stand in for a language without its own, best first.
std::array<int, 2> standIns (int language)
{
    switch (language)
    {
        case 0:  return { 1, 2 };
        case 1:  return { 2, 0 };
        default: return { 1, 0 };
    }
}

/// The header text as its 8-bit field holds it: one byte per character (all U+0001..U+00FF).
std::string latin1Bytes (const juce::String& text)
{
    // The cast keeps only the low 8 bits, so characters above U+00FF have to be refused
    // beforehand. U+00E9 becomes the single byte E9, not its two-byte UTF-8 form, which keeps byte
    // count and character count equal.
    std::string bytes;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        bytes.push_back (static_cast<char> (static_cast<std::uint8_t> (*p)));

    return bytes;
}

/// The first character the 8-bit header fields cannot hold, or 0.
juce::juce_wchar firstNotLatin1 (const juce::String& text)
{
    // Zero can mean "none found" because the loop ends at the string's terminator and never
    // returns a zero character.
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p > 0xFF)
            return *p;

    return 0;
}

/// The notes of one language without a leading UTF-8 byte-order mark.
std::string notesText (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const char*> (block.getData());
    std::string text (data, data + block.getSize());

    if (text.rfind ("\xEF\xBB\xBF", 0) == 0)
        text.erase (0, 3);

    return text;
}

// Used both when checking and when laying out, so the notes that were examined are byte for byte
// those that are written.
std::array<std::string, FirmwareImageWriter::languageCount> notesTexts (const FirmwareImageWriter::Fields& fields)
{
    std::array<std::string, FirmwareImageWriter::languageCount> texts;

    for (int language = 0; language < FirmwareImageWriter::languageCount; ++language)
        texts[(size_t) language] = notesText (fields.notes[(size_t) language]);

    return texts;
}

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

Refusal refuse (Field field, Cause cause, const juce::String& sentence)
{
    return { field, cause, sentence };
}

std::optional<Refusal> checkId (Field field, const char* name, std::uint16_t id)
{
    if (id != 0)
        return std::nullopt;

    return refuse (field, Cause::noDeviceId,
                   juce::String ("The ") + name + " id 0 names no device, so the image would be written into a device of "
                   "the default kinds whatever its ids; give the " + name + " id of the device in its update mode.");
}

// An empty text passes. The Latin-1 test comes first, so that the length in characters is also the
// number of bytes the field will need. Of the two length tests the wider one runs first to give
// the more fitting sentence: 300 characters exceed the field, 200 fit it but exceed a device's
// 126. Both report textTooLong.
std::optional<Refusal> checkDeviceText (Field field, const char* name, const juce::String& text)
{
    if (const auto c = firstNotLatin1 (text))
        return refuse (field, Cause::notLatin1,
                       juce::String ("The ") + name + " text holds the character " + quoted (juce::String::charToString (c))
                       + " (U+" + juce::String::toHexString ((int) c).toUpperCase().paddedLeft ('0', 4)
                       + "), which its 8-bit header field cannot hold (only Latin-1 characters); give the text as the device reports it.");

    const auto length = text.length();

    if (length > FirmwareImageWriter::deviceTextFieldSize)
        return refuse (field, Cause::textTooLong,
                       juce::String ("The ") + name + " text has " + juce::String (length) + " characters, more than its header field holds ("
                       + juce::String (FirmwareImageWriter::deviceTextFieldSize) + ") and a device's USB text can have ("
                       + juce::String (FirmwareImageWriter::maxDeviceTextLength) + "); give the text as the device reports it.");

    if (length > FirmwareImageWriter::maxDeviceTextLength)
        return refuse (field, Cause::textTooLong,
                       juce::String ("The ") + name + " text has " + juce::String (length) + " characters, but a device's USB text has at most "
                       + juce::String (FirmwareImageWriter::maxDeviceTextLength) + ", so no device could match it; give the text as the device reports it.");

    return std::nullopt;
}

std::optional<Refusal> checkVersion (const juce::String& version)
{
    if (version.isEmpty())
        return refuse (Field::version, Cause::versionEmpty,
                       "The version text is empty, so no device could ever report it after the update; give the version "
                       "the new firmware reports, such as 2.1.0.");

    // Exactly 20 characters are accepted and fill the field completely.
    if (version.length() > FirmwareImageWriter::versionFieldSize)
        return refuse (Field::version, Cause::textTooLong,
                       "The version text " + quoted (version) + " has " + juce::String (version.length())
                       + " characters, more than its header field holds (" + juce::String (FirmwareImageWriter::versionFieldSize)
                       + "); give the version the new firmware reports, such as 2.1.0.");

    if (! FirmwareVersion::parseDotted (version))
        return refuse (Field::version, Cause::versionNotDotted,
                       "The version text " + quoted (version) + " is not one to eight dotted numbers, so the checks that compare it "
                       "with the version a device reports could not use it; give the version the new firmware reports, such as 2.1.0.");

    return std::nullopt;
}

std::optional<Refusal> checkDelay (const FirmwareImageWriter::Fields& fields)
{
    // Only an absent delay skips the checks. An explicit 0 is still a request for a delay, so it
    // is refused for format 0 and accepted for format 2, where the range is 0 to 600 inclusive.
    if (! fields.postUpdateDelaySeconds)
        return std::nullopt;

    const auto seconds = *fields.postUpdateDelaySeconds;

    if (fields.formatVersion != 2)
        return refuse (Field::postUpdateDelay, Cause::delayWithoutBlock,
                       "A format 0 image has no post-update block to hold the post-update delay; make a format 2 image "
                       "or leave the delay out.");

    if (seconds < 0)
        return refuse (Field::postUpdateDelay, Cause::delayNegative,
                       "The post-update delay of " + juce::String (seconds) + " seconds is negative; give 0 to "
                       + juce::String (FirmwareImageWriter::maxPostUpdateDelaySeconds) + " seconds.");

    if (seconds > FirmwareImageWriter::maxPostUpdateDelaySeconds)
        return refuse (Field::postUpdateDelay, Cause::delayTooLong,
                       "The post-update delay of " + juce::String (seconds) + " seconds is longer than the updater waits ("
                       + juce::String (FirmwareImageWriter::maxPostUpdateDelaySeconds) + " seconds, 10 minutes), which would cut it; give 0 to "
                       + juce::String (FirmwareImageWriter::maxPostUpdateDelaySeconds) + " seconds.");

    return std::nullopt;
}

// Expects text already stripped of its UTF-8 mark, so the byte positions in the sentences count
// from after that mark.
std::optional<Refusal> checkNotes (int language, const std::string& text)
{
    const auto field = notesField (language);
    const juce::String name = juce::String ("The ") + languageName (language) + " notes";
    const auto* bytes = reinterpret_cast<const std::uint8_t*> (text.data());

    // The UTF-16 marks FF FE and FE FF are invalid in UTF-8 too, so this test has to come before
    // the general one to tell the user what the file really is.
    if (text.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)))
        return refuse (field, Cause::notesNotUtf8, name + " are UTF-16 text; save them as UTF-8.");

    if (const auto at = firstInvalidUtf8 (bytes, text.size()); at >= 0)
        return refuse (field, Cause::notesNotUtf8,
                       name + " are not UTF-8 text (an invalid sequence at byte " + juce::String (at) + "); save them as UTF-8.");

    // A zero byte is valid UTF-8 and gets past the previous test, so it needs its own. This also
    // catches plain English saved as UTF-16 without a mark, where every second byte is zero.
    if (const auto zero = text.find ('\0'); zero != std::string::npos)
        return refuse (field, Cause::notesZeroByte,
                       name + " hold a zero byte (at byte " + juce::String ((juce::int64) zero) + "), where the updater would "
                       "end them; give plain UTF-8 text.");

    // The markers of every language are searched for, not just this one's, because all sections
    // share one area and a text may be copied into another language's section.
    for (auto* key : FirmwareImageWriter::languageKeys)
        for (auto& marker : { "[" + std::string (key) + "]", "[/" + std::string (key) + "]" })
            if (text.find (marker) != std::string::npos)
                return refuse (field, Cause::notesHoldMarker,
                               name + " hold the text " + quoted (juce::String (marker)) + ", which marks where a language's notes begin or end "
                               "and would cut them short; leave it out.");

    return std::nullopt;
}

// Together with trailerSizeOf this must agree with the parts layOutFrame produces, or the limit on
// the file size would be tested against the wrong total.
juce::int64 headerSizeOf (int formatVersion)
{
    return formatVersion == 2 ? FirmwareImage::extendedHeaderSize : FirmwareImage::baseHeaderSize;
}

juce::int64 trailerSizeOf (int formatVersion)
{
    return formatVersion == 2 ? FirmwareImage::postUpdateBlockSize : 0;
}

} // namespace

//==============================================================================
juce::int64 FirmwareImageWriter::paddingFor (juce::int64 payloadBytes, bool pad) noexcept
{
    // A payload that already ends on a block boundary gets no padding, rather than a whole extra
    // block. One that runs 10 bytes into its last block gets blockSize - 10. Empty payloads get
    // none.
    const auto partial = payloadBytes % FirmwareImage::blockSize;
    return pad && payloadBytes > 0 && partial != 0 ? FirmwareImage::blockSize - partial : 0;
}

std::optional<Refusal> FirmwareImageWriter::checkPayloadSize (juce::int64 bytes, juce::int64 otherBytes, bool pad)
{
    const juce::int64 block = FirmwareImage::blockSize;

    if (bytes <= 0)
        return refuse (Field::payload, Cause::payloadEmpty,
                       "The firmware payload is empty; give the firmware file as the device takes it.");

    // Applies even when padding is requested: padding completes a last block but does not turn a
    // fragment into a firmware.
    if (bytes < block)
        return refuse (Field::payload, Cause::payloadNoWholeBlock,
                       "The firmware payload has " + juce::String (bytes) + " bytes, less than one " + juce::String (block)
                       + "-byte block, so an update would send nothing; give the whole firmware.");

    if (bytes % block != 0 && ! pad)
        return refuse (Field::payload, Cause::payloadPartialBlock,
                       "The firmware payload has " + juce::String (bytes) + " bytes, not a whole number of " + juce::String (block)
                       + "-byte blocks, and an update never sends the last " + juce::String (bytes % block)
                       + "; have the last block padded or give firmware made of whole blocks.");

    // Padding counts towards the limit, since it is written to the file and included in the
    // payload size field. A file of exactly maxFileBytes is still accepted.
    if (bytes + paddingFor (bytes, pad) + otherBytes > maxFileBytes)
        return refuse (Field::payload, Cause::payloadTooLarge,
                       "The firmware payload has " + juce::String (bytes) + " bytes, more than an image's 32-bit offsets can reach ("
                       + juce::String (maxFileBytes - otherBytes) + " bytes with this header and notes); give the firmware of one device.");

    return std::nullopt;
}

std::optional<Refusal> FirmwareImageWriter::check (const Fields& fields)
{
    return check (fields, static_cast<juce::int64> (fields.payload.getSize()));
}

std::optional<Refusal> FirmwareImageWriter::check (const Fields& fields, juce::int64 payloadBytes)
{
    // Tested first because the delay rule and the header and trailer sizes below depend on the
    // format being 0 or 2.
    if (fields.formatVersion != 0 && fields.formatVersion != 2)
        return refuse (Field::formatVersion, Cause::unknownFormat,
                       "The image format " + juce::String (fields.formatVersion) + " is not one the updater reads in full; make format 2 "
                       "(or 0, the oldest header).");

    if (auto refusal = checkId (Field::vendorId, "vendor", fields.vendorId))              return refusal;
    if (auto refusal = checkId (Field::productId, "product", fields.productId))           return refusal;
    if (auto refusal = checkDeviceText (Field::manufacturer, "manufacturer", fields.manufacturer)) return refusal;
    if (auto refusal = checkDeviceText (Field::product, "product", fields.product))       return refusal;
    if (auto refusal = checkVersion (fields.version))                                     return refusal;
    if (auto refusal = checkDelay (fields))                                               return refusal;

    const auto texts = notesTexts (fields);

    for (int language = 0; language < languageCount; ++language)
        if (auto refusal = checkNotes (language, texts[(size_t) language]))
            return refusal;

    // Measures the finished area, so markers, line breaks and copied texts all count. Notes well
    // under the limit can exceed it once they stand in for two other languages.
    const auto notesBytes = static_cast<juce::int64> (notesArea (texts).size());

    if (notesBytes > FirmwareImage::maxNotesBytes)
        return refuse (Field::notesArea, Cause::notesTooLarge,
                       "The notes take " + juce::String (notesBytes) + " bytes in the image (with the copies for languages "
                       "without notes of their own), more than the updater reads (" + juce::String (FirmwareImage::maxNotesBytes)
                       + " bytes); shorten them.");

    return checkPayloadSize (payloadBytes,
                             headerSizeOf (fields.formatVersion) + notesBytes + trailerSizeOf (fields.formatVersion),
                             fields.pad);
}

namespace
{

// Call only after check has accepted the same fields and payload size; the conversions to 8-bit
// text and unsigned sizes rely on it.
FirmwareImageWriter::Layout layoutOf (const FirmwareImageWriter::Fields& fields, juce::int64 payloadBytes)
{
    FirmwareImageWriter::Layout layout;
    layout.formatByte = fields.formatVersion;
    layout.vendorId = fields.vendorId;
    layout.productId = fields.productId;
    layout.product = latin1Bytes (fields.product);
    layout.manufacturer = latin1Bytes (fields.manufacturer);
    layout.version = latin1Bytes (fields.version);
    layout.notes = FirmwareImageWriter::notesArea (notesTexts (fields));
    // Borrowed, not copied: the layout must not outlive the fields. For frame this pointer need
    // not match payloadBytes, because layOutFrame never reads through it.
    layout.payload = static_cast<const std::uint8_t*> (fields.payload.getData());
    layout.payloadBytes = static_cast<std::size_t> (payloadBytes);
    layout.paddingBytes = static_cast<std::size_t> (FirmwareImageWriter::paddingFor (payloadBytes, fields.pad));
    layout.postUpdateDelaySeconds = fields.postUpdateDelaySeconds.value_or (0);
    return layout;
}

} // namespace

FirmwareImageWriter::Built FirmwareImageWriter::build (const Fields& fields)
{
    Built built;
    built.refusal = check (fields);

    if (built.refusal)
        return built;

    built.bytes = layOut (layoutOf (fields, static_cast<juce::int64> (fields.payload.getSize())));
    return built;
}

FirmwareImageWriter::Frame FirmwareImageWriter::frame (const Fields& fields, juce::int64 payloadBytes)
{
    Frame framed;
    framed.refusal = check (fields, payloadBytes);

    if (framed.refusal)
        return framed;

    // payloadBytes is already built into the offsets, so the caller has to insert exactly that
    // many bytes between head and tail.
    return layOutFrame (layoutOf (fields, payloadBytes));
}

std::string FirmwareImageWriter::notesArea (const std::array<std::string, languageCount>& notes)
{
    bool any = false;

    for (auto& text : notes)
        any = any || ! text.empty();

    // Without this, three empty sections would be written instead of no area at all.
    if (! any)
        return {};

    std::string area;

    for (int language = 0; language < languageCount; ++language)
    {
        auto text = notes[(size_t) language];

        for (auto other : standIns (language))
            if (text.empty())
                text = notes[(size_t) other];

        const std::string key = languageKeys[(size_t) language];
        area += (language == 0 ? "" : "\n") + ("[" + key + "]") + text + ("[/" + key + "]");
    }

    return area;
}

std::vector<std::uint8_t> FirmwareImageWriter::layOut (const Layout& layout)
{
    auto parts = layOutFrame (layout);
    // The head itself grows into the complete file; reserving the final size first avoids repeated
    // reallocation while a large payload is appended.
    auto& file = parts.head;
    file.reserve (file.size() + layout.payloadBytes + parts.tail.size());

    if (layout.payloadBytes > 0)
        file.insert (file.end(), layout.payload, layout.payload + layout.payloadBytes);

    file.insert (file.end(), parts.tail.begin(), parts.tail.end());
    // The explicit move is needed because file is a reference to a member of parts; returning it
    // plainly would copy the whole image.
    return std::move (file);
}

FirmwareImageWriter::Frame FirmwareImageWriter::layOutFrame (const Layout& layout)
{
    const auto extended = layout.formatByte == 2;
    const auto headerSize = static_cast<std::size_t> (extended ? FirmwareImage::extendedHeaderSize : FirmwareImage::baseHeaderSize);
    // Each part starts where the previous one ends. For format 2 with 47 bytes of notes, 1000
    // payload bytes and 24 of padding: notes at 956, payload at 1003, its size 1024, block at
    // 2027, end of file at 2283.
    const auto notesOffset = headerSize;
    const auto payloadOffset = notesOffset + layout.notes.size();
    const auto payloadSize = layout.payloadBytes + layout.paddingBytes;
    const auto blockOffset = payloadOffset + payloadSize;

    Frame parts;
    auto& file = parts.head;
    // Sizes the header before the put functions index into it, and supplies the zeros for unnamed
    // bytes and the ends of short texts.
    file.assign (headerSize, 0);

    // Seven characters without the terminator, ending just before the format byte at offset 7.
    std::memcpy (file.data() + magicOffset, "VEK DFU", 7);
    file[formatOffset] = static_cast<std::uint8_t> (layout.formatByte);
    put16 (file, vendorOffset, layout.vendorId);
    put16 (file, productIdOffset, layout.productId);
    putText (file, productOffset, FirmwareImageWriter::deviceTextFieldSize, layout.product);
    putText (file, manufacturerOffset, FirmwareImageWriter::deviceTextFieldSize, layout.manufacturer);
    putText (file, versionOffset, FirmwareImageWriter::versionFieldSize, layout.version);
    put32 (file, notesSizeOffset, layout.notes.size());
    put32 (file, notesOffsetOffset, notesOffset);
    put32 (file, payloadSizeOffset, payloadSize);
    put32 (file, payloadOffsetOffset, payloadOffset);

    // After this the head is exactly payloadOffset bytes long, which is what makes the offset
    // written above true.
    file.insert (file.end(), layout.notes.begin(), layout.notes.end());
    // Padding opens the tail so that it directly follows the payload, with the post-update block
    // after it.
    parts.tail.assign (layout.paddingBytes, paddingByte);

    // These two fields lie at 576 and 580, beyond the end of the 572-byte header, so they may be
    // written only when the extended one was allocated.
    if (extended)
    {
        put32 (file, blockSizeOffset, static_cast<std::uint32_t> (layout.postUpdateBlockSizeField));
        put32 (file, blockOffsetOffset, blockOffset);

        // The block always has its full real length, whatever postUpdateBlockSizeField claims in
        // the header. The delay takes its first four bytes and the remainder stays zero.
        std::vector<std::uint8_t> block (static_cast<std::size_t> (FirmwareImage::postUpdateBlockSize), 0);
        put32 (block, 0, static_cast<std::uint32_t> (layout.postUpdateDelaySeconds));
        parts.tail.insert (parts.tail.end(), block.begin(), block.end());
    }

    return parts;
}
