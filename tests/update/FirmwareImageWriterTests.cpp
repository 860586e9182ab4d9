// The image writer against the file format's table and against the reader: every field where
// the format puts it, every image read back as given, every refusal by its cause.

#include "kit/util/TranslationCatalogue.h"
#include "resources/Catalogues.h"
#include "update/FirmwareImage.h"
#include "update/FirmwareImageWriter.h"
#include "update/ImageFiles.h"

#include <SampleImage.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{

using Writer = FirmwareImageWriter;
using Bytes = std::vector<std::uint8_t>;

// Takes the length from the string, so zero bytes inside it are kept. A plain literal stops at its
// first zero when it becomes a std::string; cases that need a zero byte pass the length
// themselves.
juce::MemoryBlock blockOf (const std::string& text)
{
    return juce::MemoryBlock (text.data(), text.size());
}

// The default seed of 3 is also set by hand in the test that compares SampleImage with the writer;
// change both together.
juce::MemoryBlock payloadOf (size_t size, std::uint32_t seed = 3)
{
    const auto bytes = hidsim::SampleImage::payloadBytes (static_cast<std::uint32_t> (size), seed);
    return juce::MemoryBlock (bytes.data(), bytes.size());
}

// The starting point of nearly every test here: fields the writer accepts as they stand. The
// refusal cases each change it a little, so a refusal comes from that change and nothing else. The
// layout, read-back and sample tests repeat these values as literals and have to follow any change
// made here.
Writer::Fields validFields()
{
    Writer::Fields f;
    f.vendorId = 0x9527;
    f.productId = 0xC157;
    f.manufacturer = "VEK";
    f.product = "Tarvonel";
    f.version = "2.1.0";
    f.postUpdateDelaySeconds = 3;
    f.notes[0] = blockOf ("Fixes the start.\nFaster.");
    f.notes[1] = blockOf ("修复启动。");
    f.notes[2] = blockOf ("修復啟動。");
    f.payload = payloadOf (3 * 540);
    return f;
}

// Little-endian: the byte at `at` is the lowest. The top byte is cast before its shift, because a
// uint8_t is promoted to int and a value of 0x80 or more shifted by 24 would run into the sign
// bit.
std::uint32_t u32At (const Bytes& b, size_t at)
{
    return static_cast<std::uint32_t> (b[at] | (b[at + 1] << 8) | (b[at + 2] << 16)) | (static_cast<std::uint32_t> (b[at + 3]) << 24);
}

// Cuts at the first zero byte. Without one, find gives npos and substr returns the full width,
// which is right for a text that fills its field.
std::string textAt (const Bytes& b, size_t at, size_t width)
{
    std::string text (reinterpret_cast<const char*> (b.data() + at), width);
    return text.substr (0, text.find ('\0'));
}

// Looks at the half-open range from `from` up to but not including `to`, so the end of one field
// can be given as the start of the next.
bool allZero (const Bytes& b, size_t from, size_t to)
{
    return std::all_of (b.begin() + static_cast<std::ptrdiff_t> (from), b.begin() + static_cast<std::ptrdiff_t> (to),
                        [] (std::uint8_t x) { return x == 0; });
}

// Shrinks the result to what read() returned, so that missing bytes make the comparison fail by
// size.
Bytes payloadReadBack (FirmwareImage& image)
{
    Bytes bytes (static_cast<size_t> (image.getHeader().payloadSize));
    image.seekTo (1);
    bytes.resize (static_cast<size_t> (image.read (bytes.data(), static_cast<int> (bytes.size()))));
    return bytes;
}

// The order is English, Simplified, Traditional, the same as in Fields::notes and
// Writer::languageKeys; one index serves all three. There is no range check, so callers stay below
// Writer::languageCount.
const char* catalogueOf (int language)
{
    const char* catalogues[] = { Catalogues::english(), Catalogues::simplifiedChinese(), Catalogues::traditionalChinese() };
    return catalogues[language];
}

/// Installs a language's catalogue for a test and removes it again.
struct ScopedLanguage
{
    // The mappings are shared by the whole process. The destructor clears them and does not bring
    // back earlier ones, so only one of these should be alive at a time.
    explicit ScopedLanguage (int language)  { installTranslation (catalogueOf (language)); }
    ~ScopedLanguage()                        { juce::LocalisedStrings::setCurrentMappings (nullptr); }
};

// Gives the round-trip tests a folder and readBack(), which runs fields through the writer, a file
// on disk and the reader. GoogleTest makes a new fixture object for each test, so no test sees the
// folder object of another.
class FirmwareImageWriterTest : public testing::Test
{
protected:
    /// Writes the fields and opens the file as the updater does, in the language given.
    std::unique_ptr<FirmwareImage> readBack (const Writer::Fields& fields, int language = 0)
    {
        // EXPECT is used here and not ASSERT, since the ASSERT macros return without a value and
        // this function has to return an image. After a refusal the test goes on with whatever
        // open() made of the file.
        const auto built = Writer::build (fields);
        EXPECT_FALSE (built.refusal) << (built.refusal ? built.refusal->sentence : juce::String());

        // The language is active only until this function returns, yet callers ask for the notes
        // later and expect that language. So the section has to be chosen during open(), not in
        // getNotes().
        const ScopedLanguage active (language);
        auto image = std::make_unique<FirmwareImage>();
        EXPECT_TRUE (image->open (folder.write ("image.bin", built.bytes)));
        return image;
    }

    testsupport::TempFolder folder;
};

} // namespace

//==============================================================================
TEST (FirmwareImageWriterLanguages, TheSectionKeysAreTheCataloguesLanguageKeys)
{
    // Ties the two index orders together: at index 1, for example, the catalogue installed and the
    // key the writer puts in its markers must both be zh-CN. The read-back tests rely on this when
    // they use one index for notes, key and catalogue.
    for (int language = 0; language < Writer::languageCount; ++language)
    {
        const ScopedLanguage active (language);
        EXPECT_EQ (juce::translate ("langKey"), juce::String (Writer::languageKeys[(size_t) language]));
    }
}

// Compares raw bytes with literal offsets and does not use the reader, so a mistake that writer
// and reader share cannot hide here.
TEST (FirmwareImageWriterLayout, EveryFieldLiesWhereTheFormatPutsIt)
{
    const auto fields = validFields();
    const auto built = Writer::build (fields);
    ASSERT_FALSE (built.refusal) << built.refusal->sentence;
    const auto& b = built.bytes;

    // size() counts UTF-8 bytes: 24 for the English text, 15 for each Chinese one (5 characters of
    // 3 bytes) and 41 for markers and line ends, 95 in all. The payload therefore starts at 956 +
    // 95 = 1051, the post-update block at 1051 + 1620 = 2671, and the file ends at 2927.
    const std::string notes = "[en]Fixes the start.\nFaster.[/en]\n[zh-CN]修复启动。[/zh-CN]\n[zh-TW]修復啟動。[/zh-TW]";
    const size_t payloadOffset = 956 + notes.size();
    const size_t blockOffset = payloadOffset + 3 * 540;

    ASSERT_EQ (b.size(), blockOffset + 256);
    EXPECT_EQ (std::string (b.begin(), b.begin() + 7), "VEK DFU");
    EXPECT_EQ (b[7], 2);
    EXPECT_TRUE (allZero (b, 8, 16)) << "reserved";
    // Ids are stored low byte first: 0x9527 becomes 27 95, and 0xC157 becomes 57 C1.
    EXPECT_EQ (b[16], 0x27);
    EXPECT_EQ (b[17], 0x95);
    EXPECT_EQ (b[18], 0x57);
    EXPECT_EQ (b[19], 0xC1);
    EXPECT_EQ (textAt (b, 20, 256), "Tarvonel");
    EXPECT_TRUE (allZero (b, 20 + 8, 276)) << "the rest of the product field";
    EXPECT_EQ (textAt (b, 276, 256), "VEK");
    EXPECT_TRUE (allZero (b, 276 + 3, 532));
    EXPECT_EQ (textAt (b, 532, 20), "2.1.0");
    EXPECT_TRUE (allZero (b, 532 + 5, 552));
    // The notes, the payload and the post-update block are each described by a length followed by
    // an offset from the start of the file.
    EXPECT_EQ (u32At (b, 552), notes.size());
    EXPECT_EQ (u32At (b, 556), 956u);
    EXPECT_EQ (u32At (b, 560), 0u) << "reserved";
    EXPECT_EQ (u32At (b, 564), 3u * 540);
    EXPECT_EQ (u32At (b, 568), payloadOffset);
    EXPECT_EQ (u32At (b, 572), 0u) << "reserved";
    EXPECT_EQ (u32At (b, 576), 256u);
    EXPECT_EQ (u32At (b, 580), blockOffset);
    EXPECT_TRUE (allZero (b, 584, 956)) << "reserved";
    EXPECT_EQ (std::string (b.begin() + 956, b.begin() + static_cast<std::ptrdiff_t> (payloadOffset)), notes);

    const auto* payload = static_cast<const std::uint8_t*> (fields.payload.getData());
    EXPECT_TRUE (std::equal (payload, payload + 3 * 540, b.begin() + static_cast<std::ptrdiff_t> (payloadOffset)));
    EXPECT_EQ (u32At (b, blockOffset), 3u) << "the post-update delay";
    EXPECT_TRUE (allZero (b, blockOffset + 4, b.size())) << "the rest of the post-update block";

    auto format0 = fields;
    format0.formatVersion = 0;
    // The delay has to be taken out, not set to 0: format 0 has no block to hold it, and the
    // writer refuses any delay given with it.
    format0.postUpdateDelaySeconds.reset();
    const auto v0 = Writer::build (format0);
    ASSERT_FALSE (v0.refusal) << v0.refusal->sentence;
    // The header is 572 bytes here, 384 fewer than in format 2, and both offsets move down by that
    // much. With 95 bytes of notes the file is 572 + 95 + 1620 = 2287 bytes.
    ASSERT_EQ (v0.bytes.size(), 572 + notes.size() + 3 * 540) << "no extended header, no post-update block";
    EXPECT_EQ (v0.bytes[7], 0);
    EXPECT_EQ (u32At (v0.bytes, 556), 572u);
    EXPECT_EQ (u32At (v0.bytes, 568), 572 + notes.size());
}

//==============================================================================
TEST_F (FirmwareImageWriterTest, TheReaderGetsEveryFieldBackInEachLanguage)
{
    const auto fields = validFields();

    for (int format : { 0, 2 })
    {
        for (int language = 0; language < Writer::languageCount; ++language)
        {
            SCOPED_TRACE ("format " + std::to_string (format) + ", " + Writer::languageKeys[(size_t) language]);
            auto f = fields;
            f.formatVersion = format;

            if (format == 0)
                f.postUpdateDelaySeconds.reset();

            const auto image = readBack (f, language);
            const auto& h = image->getHeader();

            EXPECT_TRUE (image->isComplete());
            EXPECT_EQ (h.formatVersion, format);
            EXPECT_EQ (image->hasFormatVersion (2), format == 2);
            EXPECT_EQ (h.vendorId, 0x9527);
            EXPECT_EQ (h.productId, 0xC157);
            EXPECT_EQ (h.manufacturer, "VEK");
            EXPECT_EQ (h.product, "Tarvonel");
            EXPECT_EQ (h.version, "2.1.0");
            // fromUTF8 is given the length in bytes, not in characters: 15 for the five characters
            // of a Chinese text.
            EXPECT_EQ (image->getNotes(), juce::String::fromUTF8 (static_cast<const char*> (f.notes[(size_t) language].getData()),
                                                                   static_cast<int> (f.notes[(size_t) language].getSize())));
            EXPECT_EQ (image->getPostUpdateDelaySeconds(), format == 2 ? 3 : 0);
            EXPECT_EQ (image->getBlockCount(), 3);
            EXPECT_EQ (image->getBytesNotSent(), 0);

            const auto* payload = static_cast<const std::uint8_t*> (f.payload.getData());
            EXPECT_EQ (payloadReadBack (*image), Bytes (payload, payload + f.payload.getSize()));
        }
    }
}

// Goes with the refusal cases: the longest texts allowed must come back uncut. For the
// manufacturer that is 126 characters, as a USB string descriptor has one length byte: at most
// 255, less 2 header bytes, at 2 bytes a character.
TEST_F (FirmwareImageWriterTest, TextsAtTheirLimitsComeBackWhole)
{
    auto f = validFields();
    f.manufacturer = juce::String::repeatedString ("M", Writer::maxDeviceTextLength);
    f.product = juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xc2\xb5-Ger\xc3\xa4t \xc3\xbf"));   // Latin-1 up to U+00FF
    // Seven two-digit parts and six dots make 20 characters, so no zero byte ends the text and the
    // reader must stop at the width of the field.
    f.version = "10.20.30.40.50.60.78";  // the whole 20-character field

    const auto image = readBack (f);
    EXPECT_EQ (image->getHeader().manufacturer, f.manufacturer);
    EXPECT_EQ (image->getHeader().product, f.product);
    EXPECT_EQ (image->getHeader().version, f.version);
}

// Shows the order of fallback. A language with notes shows its own; a Chinese reader without them
// gets the other Chinese text before the English one; an English reader without them gets
// Simplified before Traditional.
TEST_F (FirmwareImageWriterTest, ALanguageWithoutNotesShowsAnothersAndAByteOrderMarkIsDropped)
{
    struct Case
    {
        const char* name;
        std::array<const char*, 3> given;     // en, zh-CN, zh-TW; "" = none of its own
        std::array<const char*, 3> shown;     // what each language's reader shows
    };

    // The byte-order mark and the letter are separate literals, because a hex escape takes every
    // hex digit that follows it: "\xBFE" would be read as one number and not as BF and then E.
    const Case cases[] = {
        { "English only",              { "E", "", "" },    { "E", "E", "E" } },
        { "Simplified only",           { "", "S", "" },    { "S", "S", "S" } },
        { "Traditional only",          { "", "", "T" },    { "T", "T", "T" } },
        { "English and Simplified",    { "E", "S", "" },   { "E", "S", "S" } },
        { "English and Traditional",   { "E", "", "T" },   { "E", "T", "T" } },
        { "both Chinese",              { "", "S", "T" },   { "S", "S", "T" } },
        { "with byte-order marks",     { "\xEF\xBB\xBF" "E", "\xEF\xBB\xBF" "S", "T" }, { "E", "S", "T" } },
    };

    for (auto& c : cases)
    {
        auto f = validFields();

        // All three entries are overwritten, the empty ones too; otherwise the texts of
        // validFields() would stand in for the notes a case leaves out.
        for (size_t i = 0; i < 3; ++i)
            f.notes[i] = blockOf (c.given[i]);

        for (int language = 0; language < Writer::languageCount; ++language)
            EXPECT_EQ (readBack (f, language)->getNotes(), c.shown[(size_t) language])
                << c.name << ", " << Writer::languageKeys[(size_t) language];
    }

    // Without any text not even empty markers are written, so the length field is 0 and the reader
    // shows an empty string.
    auto none = validFields();
    none.notes = {};
    const auto built = Writer::build (none);
    ASSERT_FALSE (built.refusal);
    EXPECT_EQ (u32At (built.bytes, 552), 0u) << "no notes, no notes area";
    EXPECT_EQ (readBack (none)->getNotes(), "");
}

TEST_F (FirmwareImageWriterTest, PaddingFillsTheLastBlockWithErasedFlash)
{
    struct Case { size_t size; std::uint32_t sentSize; };

    // The sizes cover both ends of a block: 541 needs 539 bytes of padding, 1079 needs 1 and 1080
    // needs none. The last one, 4080, is 7 blocks and 300 bytes, and gets 240 more to reach 4320.
    for (auto c : { Case { 541, 1080 }, Case { 1079, 1080 }, Case { 1080, 1080 }, Case { 540 * 7 + 300, 540 * 8 } })
    {
        auto f = validFields();
        f.payload = payloadOf (c.size);
        f.pad = true;

        const auto image = readBack (f);
        EXPECT_EQ (static_cast<std::uint32_t> (image->getHeader().payloadSize), c.sentSize) << c.size;
        EXPECT_EQ (image->getBytesNotSent(), 0) << c.size;

        auto expected = Bytes (static_cast<const std::uint8_t*> (f.payload.getData()),
                               static_cast<const std::uint8_t*> (f.payload.getData()) + c.size);
        // Erased flash commonly reads as 0xFF. The resize adds that value behind the original
        // bytes, so the comparison checks both that the payload is unchanged and that the padding
        // has the right value.
        expected.resize (c.sentSize, 0xFF);
        EXPECT_EQ (payloadReadBack (*image), expected) << c.size;
        EXPECT_EQ (Writer::paddingFor (static_cast<juce::int64> (c.size), true), c.sentSize - c.size);
        EXPECT_EQ (Writer::paddingFor (static_cast<juce::int64> (c.size), false), 0);
    }
}

TEST_F (FirmwareImageWriterTest, NotesThatFillTheAreaTheReaderReadsComeBackWhole)
{
    // Markers and line ends take 41 bytes; one byte each for the Chinese notes.
    auto f = validFields();
    // 41 bytes of markers and line ends, 2 of Chinese notes and this English text add up to
    // exactly maxNotesBytes.
    const auto englishBytes = static_cast<size_t> (FirmwareImage::maxNotesBytes) - 41 - 2;
    // The closing "!" marks the last byte of the English text, so a text cut at its end is noticed
    // even if only its last character is lost.
    f.notes[0] = blockOf (std::string (englishBytes - 1, 'n') + "!");
    f.notes[1] = blockOf ("S");
    f.notes[2] = blockOf ("T");

    const auto built = Writer::build (f);
    ASSERT_FALSE (built.refusal) << built.refusal->sentence;
    EXPECT_EQ (u32At (built.bytes, 552), static_cast<std::uint32_t> (FirmwareImage::maxNotesBytes));

    const auto image = readBack (f);
    EXPECT_EQ (image->getNotes().length(), static_cast<int> (englishBytes));
    EXPECT_TRUE (image->getNotes().endsWith ("!"));
    // The Traditional section comes last, and its closing marker ends on the very last byte of the
    // area. A reader that stopped one byte early would lose part of this section first.
    EXPECT_EQ (readBack (f, 2)->getNotes(), "T") << "the last section is not cut";

    f.notes[2] = blockOf ("TT");
    ASSERT_TRUE (Writer::build (f).refusal);
    EXPECT_EQ (Writer::build (f).refusal->cause, Writer::Cause::notesTooLarge) << "one byte more than the reader reads";
}

//==============================================================================
namespace
{

// One row of the refusal table: a change to valid fields, and the field, the cause and the words
// that the refusal must then give. The name also becomes part of the test's name, so it has to
// stay unique.
struct RefusalCase
{
    const char* name;
    std::function<void (Writer::Fields&)> change;
    Writer::Field field;
    Writer::Cause cause;
    const char* named;   ///< words the sentence must hold: the field
};

// 1,433,600 bytes. The case that uses it gives the text to all three languages, 4,300,800 bytes
// before markers, and expects the refusal to name the notes area as a whole and not one language.
const std::string bigNotes (1400 * 1024, 'x');

// Many rows sit one step past a limit whose last good value is accepted further down: 601 seconds
// against 600, 127 characters against 126, nine version parts against eight, 539 payload bytes
// against 540. Padding does not rescue a payload below one block, so 100 bytes are refused even
// with it, while 541 are refused only without it. The product of 257 characters passes both the
// USB limit and its 256-byte field, and the sentence must speak of the field. Texts with zero
// bytes give their length, or they would end early.
const RefusalCase refusalCases[] = {
    { "format 1", [] (auto& f) { f.formatVersion = 1; }, Writer::Field::formatVersion, Writer::Cause::unknownFormat, "format 1" },
    { "format 3", [] (auto& f) { f.formatVersion = 3; }, Writer::Field::formatVersion, Writer::Cause::unknownFormat, "format 3" },
    { "vendor id 0", [] (auto& f) { f.vendorId = 0; }, Writer::Field::vendorId, Writer::Cause::noDeviceId, "vendor id" },
    { "product id 0", [] (auto& f) { f.productId = 0; }, Writer::Field::productId, Writer::Cause::noDeviceId, "product id" },
    { "manufacturer beyond Latin-1", [] (auto& f) { f.manufacturer = juce::String (juce::CharPointer_UTF8 ("VEK \xe2\x82\xac")); },
      Writer::Field::manufacturer, Writer::Cause::notLatin1, "manufacturer text" },
    { "product in Chinese", [] (auto& f) { f.product = juce::String (juce::CharPointer_UTF8 ("\xe5\x8d\x87\xe7\xba\xa7")); },
      Writer::Field::product, Writer::Cause::notLatin1, "product text" },
    { "manufacturer longer than a USB text", [] (auto& f) { f.manufacturer = juce::String::repeatedString ("M", 127); },
      Writer::Field::manufacturer, Writer::Cause::textTooLong, "manufacturer text" },
    { "product longer than its field", [] (auto& f) { f.product = juce::String::repeatedString ("P", 257); },
      Writer::Field::product, Writer::Cause::textTooLong, "header field" },
    { "version empty", [] (auto& f) { f.version = ""; }, Writer::Field::version, Writer::Cause::versionEmpty, "version text" },
    { "version longer than its field", [] (auto& f) { f.version = "10.20.30.40.50.60.789"; },
      Writer::Field::version, Writer::Cause::textTooLong, "version text" },
    { "version with a suffix", [] (auto& f) { f.version = "2.1-beta"; }, Writer::Field::version, Writer::Cause::versionNotDotted, "2.1-beta" },
    { "version with a prefix", [] (auto& f) { f.version = "v2.1"; }, Writer::Field::version, Writer::Cause::versionNotDotted, "version text" },
    { "version with spaces", [] (auto& f) { f.version = " 2.1.0"; }, Writer::Field::version, Writer::Cause::versionNotDotted, "version text" },
    { "version with an empty part", [] (auto& f) { f.version = "2..1"; }, Writer::Field::version, Writer::Cause::versionNotDotted, "version text" },
    { "version of nine parts", [] (auto& f) { f.version = "1.2.3.4.5.6.7.8.9"; }, Writer::Field::version, Writer::Cause::versionNotDotted, "version text" },
    { "delay in format 0", [] (auto& f) { f.formatVersion = 0; f.postUpdateDelaySeconds = 0; },
      Writer::Field::postUpdateDelay, Writer::Cause::delayWithoutBlock, "post-update delay" },
    { "delay negative", [] (auto& f) { f.postUpdateDelaySeconds = -1; }, Writer::Field::postUpdateDelay, Writer::Cause::delayNegative, "post-update delay" },
    { "delay over ten minutes", [] (auto& f) { f.postUpdateDelaySeconds = 601; }, Writer::Field::postUpdateDelay, Writer::Cause::delayTooLong, "post-update delay" },
    { "notes with a stray byte", [] (auto& f) { f.notes[0] = blockOf ("Fixes \xE9t\xE9"); }, Writer::Field::notesEn, Writer::Cause::notesNotUtf8, "English notes" },
    { "notes with an overlong form", [] (auto& f) { f.notes[1] = blockOf ("a\xC0\xAF"); }, Writer::Field::notesZhCN, Writer::Cause::notesNotUtf8, "Simplified Chinese notes" },
    { "notes with a surrogate", [] (auto& f) { f.notes[2] = blockOf ("a\xED\xA0\x80"); }, Writer::Field::notesZhTW, Writer::Cause::notesNotUtf8, "Traditional Chinese notes" },
    { "notes cut inside a character", [] (auto& f) { f.notes[1] = blockOf ("\xE4\xBF"); }, Writer::Field::notesZhCN, Writer::Cause::notesNotUtf8, "Simplified Chinese notes" },
    { "notes in UTF-16", [] (auto& f) { f.notes[0] = blockOf (std::string ("\xFF\xFE" "F\0i\0", 6)); }, Writer::Field::notesEn, Writer::Cause::notesNotUtf8, "UTF-16" },
    { "notes with a zero byte", [] (auto& f) { f.notes[0] = blockOf (std::string ("Fix\0es", 6)); }, Writer::Field::notesEn, Writer::Cause::notesZeroByte, "English notes" },
    { "notes with another language's marker", [] (auto& f) { f.notes[0] = blockOf ("see [/zh-CN] below"); },
      Writer::Field::notesEn, Writer::Cause::notesHoldMarker, "[/zh-CN]" },
    { "notes with their own marker", [] (auto& f) { f.notes[2] = blockOf ("[zh-TW]"); }, Writer::Field::notesZhTW, Writer::Cause::notesHoldMarker, "[zh-TW]" },
    { "notes larger than the reader reads", [] (auto& f) { for (auto& n : f.notes) n = blockOf (bigNotes); },
      Writer::Field::notesArea, Writer::Cause::notesTooLarge, "notes" },
    { "payload empty", [] (auto& f) { f.payload.reset(); }, Writer::Field::payload, Writer::Cause::payloadEmpty, "payload" },
    { "payload empty, padding asked", [] (auto& f) { f.payload.reset(); f.pad = true; }, Writer::Field::payload, Writer::Cause::payloadEmpty, "payload" },
    { "payload shorter than a block", [] (auto& f) { f.payload = payloadOf (539); }, Writer::Field::payload, Writer::Cause::payloadNoWholeBlock, "539 bytes" },
    { "payload shorter than a block, padding asked", [] (auto& f) { f.payload = payloadOf (100); f.pad = true; },
      Writer::Field::payload, Writer::Cause::payloadNoWholeBlock, "100 bytes" },
    { "payload not whole blocks", [] (auto& f) { f.payload = payloadOf (541); }, Writer::Field::payload, Writer::Cause::payloadPartialBlock, "541 bytes" },
};

class FirmwareImageWriterRefusal : public testing::TestWithParam<RefusalCase> {};

} // namespace

// Runs once for each row of refusalCases. Beyond field and cause it checks the form of the
// sentence: a full stop at the end, and "; " between what is wrong and what to do about it.
TEST_P (FirmwareImageWriterRefusal, NamesTheFieldAndWritesNothing)
{
    auto fields = validFields();
    GetParam().change (fields);
    const auto built = Writer::build (fields);

    // ASSERT stops the test here, since the lines below look into the refusal and there would be
    // none to look into.
    ASSERT_TRUE (built.refusal);
    EXPECT_EQ (built.refusal->field, GetParam().field);
    EXPECT_EQ (built.refusal->cause, GetParam().cause);
    EXPECT_TRUE (built.refusal->sentence.contains (GetParam().named)) << built.refusal->sentence;
    EXPECT_TRUE (built.refusal->sentence.endsWith (".")) << built.refusal->sentence;
    EXPECT_TRUE (built.refusal->sentence.contains ("; ")) << "says what to do: " << built.refusal->sentence;
    EXPECT_TRUE (built.bytes.empty());
}

INSTANTIATE_TEST_SUITE_P (Causes, FirmwareImageWriterRefusal, testing::ValuesIn (refusalCases),
                          [] (const auto& testInfo)
                          {
                              // GoogleTest allows only letters, digits and underscores in these
                              // names and wants each one once. "payload empty, padding asked"
                              // becomes payload_empty_padding_asked. Two names that differ only in
                              // capitals or dropped punctuation would clash.
                              return juce::String (testInfo.param.name).toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789 -")
                                                                   .replaceCharacters (" -", "__").toStdString();
                          });

TEST (FirmwareImageWriterLimits, TheLastAcceptedValueOfEachLimitIsWritten)
{
    // The counterpart of the refusal table: values at the edge that must still pass. The bracket
    // texts show that a marker is matched exactly, with its capitals and without spaces, so
    // [zh-cn] and [en ] are ordinary text.
    const std::vector<std::pair<const char*, std::function<void (Writer::Fields&)>>> accepted {
        { "delay 0", [] (auto& f) { f.postUpdateDelaySeconds = 0; } },
        { "delay 600", [] (auto& f) { f.postUpdateDelaySeconds = 600; } },
        { "format 0 with notes and no delay", [] (auto& f) { f.formatVersion = 0; f.postUpdateDelaySeconds.reset(); } },
        { "126-character texts", [] (auto& f) { f.product = f.manufacturer = juce::String::repeatedString ("x", 126); } },
        { "empty texts (any device's)", [] (auto& f) { f.product = f.manufacturer = ""; } },
        { "ids ffff", [] (auto& f) { f.vendorId = f.productId = 0xFFFF; } },
        { "one-part version", [] (auto& f) { f.version = "7"; } },
        { "eight-part version", [] (auto& f) { f.version = "1.2.3.4.5.6.7.8"; } },
        { "one block", [] (auto& f) { f.payload = payloadOf (540); } },
        { "one block and a byte, padded", [] (auto& f) { f.payload = payloadOf (541); f.pad = true; } },
        { "notes of brackets that are no marker", [] (auto& f) { f.notes[0] = blockOf ("[EN] [en ] [zh-cn] [1.0]"); } },
    };

    for (auto& [name, change] : accepted)
    {
        auto fields = validFields();
        change (fields);
        const auto built = Writer::build (fields);
        EXPECT_FALSE (built.refusal) << name << ": " << (built.refusal ? built.refusal->sentence : juce::String());
        EXPECT_FALSE (built.bytes.empty()) << name;
    }
}

// checkPayloadSize works on numbers alone, so the limit can be tested without a payload of that
// size in memory.
TEST (FirmwareImageWriterLimits, APayloadTheOffsetsCannotReachIsRefusedBeforeItIsRead)
{
    const auto header = static_cast<juce::int64> (FirmwareImage::extendedHeaderSize + FirmwareImage::postUpdateBlockSize);
    // Integer division rounds down to whole blocks: if 2000 bytes were left, this would give 3
    // blocks, 1620 bytes. One more block is then certain to pass the limit.
    const auto largest = (Writer::maxFileBytes - header) / FirmwareImage::blockSize * FirmwareImage::blockSize;

    EXPECT_FALSE (Writer::checkPayloadSize (largest, header, false));

    const auto tooLarge = Writer::checkPayloadSize (largest + FirmwareImage::blockSize, header, false);
    ASSERT_TRUE (tooLarge);
    EXPECT_EQ (tooLarge->cause, Writer::Cause::payloadTooLarge);
    EXPECT_EQ (tooLarge->field, Writer::Field::payload);

    // One byte over needs 539 bytes of padding, which makes the same size as the block too many
    // above. The size after padding is what must fit.
    const auto paddedPastTheEnd = Writer::checkPayloadSize (largest + 1, header, true);
    ASSERT_TRUE (paddedPastTheEnd) << "the padding counts";
    EXPECT_EQ (paddedPastTheEnd->cause, Writer::Cause::payloadTooLarge);
}

// Compares two separate builders byte for byte, so that tests reading SampleImage files test the
// layout the writer makes. The values set here have to match validFields(); manufacturer and
// format version are not set, so the defaults of SampleImage must agree with it as well.
TEST (FirmwareImageWriterSample, TheSampleMakersImagesAreTheWritersLayout)
{
    hidsim::SampleImage sample;
    sample.vendorId = 0x9527;
    sample.productId = 0xC157;
    sample.product = "Tarvonel";
    sample.version = "2.1.0";
    sample.payloadSize = 3 * 540;
    sample.seed = 3;
    sample.postUpdateDelaySeconds = 3;
    sample.notes = FirmwareImageWriter::notesArea ({ "Fixes the start.\nFaster.", "修复启动。", "修復啟動。" });

    EXPECT_EQ (sample.build(), Writer::build (validFields()).bytes);
}
