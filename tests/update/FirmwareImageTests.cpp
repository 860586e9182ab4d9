#include "resources/Catalogues.h"
#include "kit/util/Translation.h"
#include "ui/ImageDescription.h"
#include "update/FirmwareImage.h"
#include "update/ImageFiles.h"
#include "update/Sha256.h"

#include <SampleImage.h>

#include <gtest/gtest.h>

#include <functional>
#include <future>

namespace
{

using hidsim::SampleImage;
using Bytes = std::vector<std::uint8_t>;

void put32 (Bytes& b, size_t at, std::uint32_t v)
{
    SampleImage::put32 (b, at, v);
}

Bytes payloadOf (const FirmwareImage& image, FirmwareImage& reader)
{
    Bytes bytes (static_cast<size_t> (image.getHeader().payloadSize));
    reader.seekTo (1);
    bytes.resize (static_cast<size_t> (reader.read (bytes.data(), static_cast<int> (bytes.size()))));
    return bytes;
}

SampleImage englishImage (int format)
{
    SampleImage s;
    s.formatVersion = format;
    s.product = "Widget X";
    s.version = "2.5.1";
    s.notes = "[en]Fixes[/en][zh-CN]修复[/zh-CN]";
    s.payloadSize = 1080;
    return s;
}

struct HeaderCase
{
    const char* name;
    std::function<juce::String (testsupport::TempFolder&)> makePath;
    bool openValidFirst;          // open another valid image before this one
    bool opens;
    bool hasVersion2;
    int delaySeconds;
    juce::String product;         // expected product text when the image opens
    juce::String description;     // expected description (empty when it does not open)
};

class FirmwareImageTest : public ::testing::Test
{
protected:
    testsupport::TempFolder folder;
    testsupport::ScopedCatalogue english { "en", "Product: ", "Version: " };
};

} // namespace

TEST_F (FirmwareImageTest, HeaderCases)
{
    const juce::String englishDescription = "Product: Widget X\nVersion: 2.5.1\nNot signed\n\nFixes";

    auto withBytes = [] (SampleImage s, std::function<void (Bytes&)> change)
    {
        return [s, change] (testsupport::TempFolder& f)
        {
            auto bytes = s.build();
            change (bytes);
            return f.write ("case.bin", bytes);
        };
    };
    auto unchanged = [] (Bytes&) {};

    SampleImage v2 = englishImage (2);
    v2.postUpdateDelaySeconds = 7;
    SampleImage v2BadBlock = v2;
    v2BadBlock.postUpdateBlockSize = 255;
    SampleImage longProduct = englishImage (0);
    longProduct.product = std::string (256, 'P');
    SampleImage latin1 = englishImage (0);
    latin1.product = "Caf\xe9";
    SampleImage noMarkers = englishImage (0);
    noMarkers.notes = "Plain notes";
    SampleImage closingOnly = englishImage (0);
    closingOnly.notes = "abcdef[/en]tail";

    const std::vector<HeaderCase> cases {
        { "571 bytes with magic", withBytes (englishImage (0), [] (Bytes& b) { b.resize (571); }),
          false, false, false, 0, {}, {} },
        { "bad magic", withBytes (englishImage (0), [] (Bytes& b) { b[6] = 'X'; }),
          false, false, false, 0, {}, {} },
        { "directory", [] (testsupport::TempFolder& f) { f.file ("dir").createDirectory(); return f.file ("dir").getFullPathName(); },
          false, false, false, 0, {}, {} },
        { "missing file", [] (testsupport::TempFolder& f) { return f.file ("none.bin").getFullPathName(); },
          false, false, false, 0, {}, {} },
        { "version 0", withBytes (englishImage (0), unchanged),
          false, true, false, 0, "Widget X", englishDescription },
        { "version 2 with delay", withBytes (v2, unchanged),
          false, true, true, 7, "Widget X", englishDescription },
        { "version 2, block size 255", withBytes (v2BadBlock, unchanged),
          false, true, true, 0, "Widget X", englishDescription },
        { "version 2, extended header cut short", withBytes (englishImage (2), [] (Bytes& b) { b.resize (900); put32 (b, 552, 0); }),
          false, true, true, 0, "Widget X", "Product: Widget X\nVersion: 2.5.1\nNot signed\ninfo.incomplete\n\n" },
        { "256-byte product text", withBytes (longProduct, unchanged),
          false, true, false, 0, juce::String::repeatedString ("P", 256),
          "Product: " + juce::String::repeatedString ("P", 256) + "\nVersion: 2.5.1\nNot signed\n\nFixes" },
        { "Latin-1 product text", withBytes (latin1, unchanged),
          false, true, false, 0, juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9")),
          juce::String (juce::CharPointer_UTF8 ("Product: Caf\xc3\xa9\nVersion: 2.5.1\nNot signed\n\nFixes")) },
        { "notes without markers", withBytes (noMarkers, unchanged),
          false, true, false, 0, "Widget X", "Product: Widget X\nVersion: 2.5.1\nNot signed\n\nPlain notes" },
        { "notes with a closing marker only", withBytes (closingOnly, unchanged),
          false, true, false, 0, "Widget X", "Product: Widget X\nVersion: 2.5.1\nNot signed\n\ndef" },
        { "reopen after a valid image", withBytes (v2, unchanged),
          true, true, true, 7, "Widget X", englishDescription },
        { "missing file after a valid image", [] (testsupport::TempFolder& f) { return f.file ("gone.bin").getFullPathName(); },
          true, false, false, 0, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FirmwareImage image;

        if (c.openValidFirst)
        {
            SampleImage other;
            other.product = "First";
            other.vendorId = 0x1111;
            other.postUpdateDelaySeconds = 3;
            ASSERT_TRUE (image.open (folder.write ("first.bin", other.build())));
        }

        const auto path = c.makePath (folder);
        EXPECT_EQ (image.open (path), c.opens);
        EXPECT_EQ (image.isValid(), c.opens);
        EXPECT_EQ (image.hasFormatVersion (2), c.hasVersion2);
        EXPECT_EQ (image.hasFormatVersion (0), c.opens);
        EXPECT_EQ (image.getPostUpdateDelaySeconds(), c.delaySeconds);
        EXPECT_EQ (image.getHeader().product, c.product);
        EXPECT_EQ (ImageDescription::of (image), c.description);

        if (c.opens)
        {
            EXPECT_EQ (image.getHeader().vendorId, 0x1234);
            EXPECT_EQ (image.getHeader().productId, 0xABCD);
            EXPECT_EQ (image.getHeader().manufacturer, "VEK");
            EXPECT_EQ (image.getHeader().version, "2.5.1");
        }
        else
        {
            EXPECT_EQ (image.getHeader().vendorId, 0);
            EXPECT_EQ (image.getHeader().raw, FirmwareImage::Header().raw);
            Bytes buffer (16);
            image.seekTo (1);
            EXPECT_EQ (image.read (buffer.data(), 16), 0);
        }
    }
}

TEST_F (FirmwareImageTest, ServesThePayloadFromItsOffset)
{
    for (int format : { 0, 2 })
    {
        SCOPED_TRACE (format);
        auto s = englishImage (format);
        s.payloadSize = 5000;
        FirmwareImage image;
        ASSERT_TRUE (image.open (folder.write ("p.bin", s.build())));
        EXPECT_EQ (payloadOf (image, image), SampleImage::payloadBytes (5000, s.seed));
    }
}

TEST_F (FirmwareImageTest, DescriptionFollowsTheActiveLanguage)
{
    auto s = englishImage (0);
    s.notes = "[en]Fixes[/en][zh-CN]修复[/zh-CN]";
    const auto path = folder.write ("lang.bin", s.build());

    FirmwareImage image;
    ASSERT_TRUE (image.open (path));
    EXPECT_TRUE (ImageDescription::of (image).endsWith ("\n\nFixes"));

    testsupport::ScopedCatalogue chinese ("zh-CN", juce::CharPointer_UTF8 ("产品："), juce::CharPointer_UTF8 ("版本："));
    ASSERT_TRUE (image.readHeader());
    EXPECT_EQ (ImageDescription::of (image),
               juce::String (juce::CharPointer_UTF8 ("产品：Widget X\n版本：2.5.1\nNot signed\n\n修复")));
}

TEST_F (FirmwareImageTest, AcceptedManufacturersRestrictTheImages)
{
    const auto path = folder.write ("m.bin", englishImage (0).build());
    FirmwareImage image;
    image.addAcceptedManufacturer ("Other");
    EXPECT_FALSE (image.open (path));
    EXPECT_TRUE (ImageDescription::of (image).isEmpty());

    image.addAcceptedManufacturer ("VEK");
    EXPECT_TRUE (image.open (path));
}

TEST_F (FirmwareImageTest, SaveAsVersion2RoundTrip)
{
    auto s = englishImage (0);
    s.payloadSize = 2000;
    auto bytes = s.build();
    bytes[8] = 0xA5; // reserved bytes travel unchanged
    bytes[15] = 0x5A;

    FirmwareImage source;
    ASSERT_TRUE (source.open (folder.write ("v0.bin", bytes)));
    const auto target = folder.file ("v2.bin").getFullPathName();
    folder.write ("v2.bin", Bytes (10, 0xFF)); // an old file at the target is replaced
    ASSERT_TRUE (source.saveAsVersion2 (target));

    FirmwareImage copy;
    ASSERT_TRUE (copy.open (target));
    EXPECT_TRUE (copy.hasFormatVersion (2));
    EXPECT_EQ (copy.getPostUpdateDelaySeconds(), 15);
    EXPECT_EQ (ImageDescription::of (copy), ImageDescription::of (source));
    EXPECT_EQ (copy.getHeader().notesOffset, 956);
    EXPECT_EQ (copy.getHeader().payloadOffset, 956 + static_cast<int> (s.notes.size()));
    EXPECT_EQ (copy.getHeader().postUpdateBlockOffset, copy.getHeader().payloadOffset + 2000);
    EXPECT_EQ (copy.getHeader().raw[8], 0xA5);
    EXPECT_EQ (copy.getHeader().raw[15], 0x5A);
    EXPECT_EQ (payloadOf (copy, copy), SampleImage::payloadBytes (2000, s.seed));
    EXPECT_EQ (juce::File (target).getSize(), 956 + static_cast<juce::int64> (s.notes.size()) + 2000 + 256);

    FirmwareImage missing;
    EXPECT_FALSE (missing.saveAsVersion2 (folder.file ("never.bin").getFullPathName()));
}

TEST_F (FirmwareImageTest, HostileNotesAreBoundedByTheFile)
{
    struct Case { const char* name; std::uint32_t size; std::uint32_t offset; bool notesShown; };
    const Case cases[] {
        { "huge size", 0x7FFFFFFF, 572, true },
        { "size past the end", 4000, 572, true },
        { "negative size", 0x80000000, 572, false },
        { "negative offset", 9, 0xFFFFFFF0, false },
        { "offset beyond the file", 9, 0x7FFFFF00, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto s = englishImage (0);
        s.notes = "[en]Fixes[/en]";
        auto bytes = s.build();
        put32 (bytes, 552, c.size);
        put32 (bytes, 556, c.offset);

        FirmwareImage image;
        ASSERT_TRUE (image.open (folder.write ("hostile.bin", bytes)));
        EXPECT_EQ (ImageDescription::of (image).contains ("Fixes"), c.notesShown);
        EXPECT_TRUE (ImageDescription::of (image).startsWith ("Product: Widget X\nVersion: 2.5.1\nNot signed\n\n"));
        EXPECT_EQ (payloadOf (image, image), SampleImage::payloadBytes (1080, s.seed));
    }
}

//==============================================================================
TEST_F (FirmwareImageTest, APayloadThatIsNotAllInTheFileIsShownButNeverComplete)
{
    using State = FirmwareImage::PayloadState;

    struct Case
    {
        const char* name;
        std::uint32_t payloadSize;
        std::function<void (Bytes&, const SampleImage&)> change;
        State state;
        juce::int64 present;
        juce::int64 blocks, notSent;
        juce::String payloadLines;   ///< what the description says between the version and the notes
    };

    const auto cut = [] (std::size_t missing) { return [missing] (Bytes& b, const SampleImage&) { b.resize (b.size() - missing); }; };
    const auto same = [] (Bytes&, const SampleImage&) {};

    const Case cases[] {
        { "complete, whole blocks",         1080, same,    State::complete,     1080, 2, 0,   {} },
        { "complete, 100 bytes after",      1180, same,    State::complete,     1180, 2, 100, "100 bytes after the last whole block of 540 bytes are not sent.\n" },
        { "one byte missing",               1080, cut (1), State::pastEnd,      1079, 2, 0,
          "This file is incomplete: it holds 1079 of the 1080 bytes of its firmware. Download it again.\n" },
        { "half a block missing",           1080, cut (270), State::pastEnd,    810,  2, 0,
          "This file is incomplete: it holds 810 of the 1080 bytes of its firmware. Download it again.\n" },
        { "whole blocks missing",           2160, cut (1080), State::pastEnd,   1080, 4, 0,
          "This file is incomplete: it holds 1080 of the 2160 bytes of its firmware. Download it again.\n" },
        { "size field past the end",        1080, [] (Bytes& b, const SampleImage&) { put32 (b, 564, 100000); }, State::pastEnd, 1080, 185, 100,
          "This file is incomplete: it holds 1080 of the 100000 bytes of its firmware. Download it again.\n"
          "100 bytes after the last whole block of 540 bytes are not sent.\n" },
        { "payload inside the header",      1080, [] (Bytes& b, const SampleImage&) { put32 (b, 568, 0); }, State::insideHeader, 0, 2, 0,
          "This file is damaged: its firmware would start inside its header. Select another file.\n" },
        { "negative size",                  1080, [] (Bytes& b, const SampleImage&) { put32 (b, 564, 0xFFFFFF00u); }, State::negativeSize, 0, 0, 0,
          "This file is damaged: the size of its firmware is not valid. Select another file.\n" },
        // Less than one block: an update would send nothing, so the image is not complete.
        { "empty payload",                  0,    same,    State::noWholeBlock, 0,    0, 0,
          "This file cannot be used: its firmware is only 0 bytes, less than one whole block of 540 bytes, "
          "so nothing could be written to the device. Select another file.\n" },
        { "one byte short of a block",      539,  same,    State::noWholeBlock, 539,  0, 539,
          "This file cannot be used: its firmware is only 539 bytes, less than one whole block of 540 bytes, "
          "so nothing could be written to the device. Select another file.\n" },
        { "exactly one block",              540,  same,    State::complete,     540,  1, 0,   {} },
        { "one block and a byte",           541,  same,    State::complete,     541,  1, 1,   "1 bytes after the last whole block of 540 bytes are not sent.\n" },
        { "short payload cut short",        300,  cut (200), State::pastEnd,    100,  0, 300,
          "This file is incomplete: it holds 100 of the 300 bytes of its firmware. Download it again.\n"
          "300 bytes after the last whole block of 540 bytes are not sent.\n" },
    };

    installTranslation (Catalogues::english());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SampleImage s;
        s.formatVersion = 0;
        s.product = "Widget X";
        s.version = "2.5.1";
        s.notes = "Fixes";
        s.payloadSize = c.payloadSize;
        auto bytes = s.build();
        c.change (bytes, s);

        FirmwareImage image;
        ASSERT_TRUE (image.open (folder.write ("image.bin", bytes))) << "a firmware file still, shown with what is wrong";
        EXPECT_EQ (image.getPayloadState(), c.state);
        EXPECT_EQ (image.isComplete(), c.state == State::complete);
        EXPECT_EQ (image.getPayloadBytesPresent(), c.present);
        EXPECT_EQ (image.getBlockCount(), c.blocks);
        EXPECT_EQ (image.getBytesNotSent(), c.notSent);
        EXPECT_EQ (ImageDescription::of (image), "Product: Widget X\nVersion: 2.5.1\nNot signed\n" + c.payloadLines + "\nFixes");

        // Only the bytes an update sends are checked, and only for an image that can be sent.
        const auto payload = SampleImage::payloadBytes (c.payloadSize, s.seed);
        EXPECT_EQ (image.getSentBytesDigest(),
                   c.state == State::complete ? Sha256::of (payload.data(), static_cast<size_t> (c.blocks * 540)) : juce::String());
    }

    juce::LocalisedStrings::setCurrentMappings (nullptr);
}
