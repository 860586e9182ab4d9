/*
 * Checks the reading of firmware images through files in a temporary folder: what the header
 * gives, where the payload starts, which manufacturers are let in and how a damaged image is
 * reported. The tests build bytes with SampleImage, write them, open them with FirmwareImage and
 * compare its getters with the values built in. Expected payloads are made again from size and
 * seed, so no sample file is needed. An image must be open before its payload can be read, and
 * seekTo (1) goes to the first payload byte.
 */
#include "update/FirmwareImage.h"
#include "update/FirmwareImageCases.h"
#include "update/Sha256.h"

#include <SampleImage.h>

#include <gtest/gtest.h>

#include <functional>
#include <future>

namespace
{

using hidsim::SampleImage;
using Bytes = std::vector<std::uint8_t>;

using testsupport::englishImage;

// The size comes from the header of `image`, the bytes from `reader`. The vector shrinks to the
// count that read() returns, so a short read shows as a wrong size and not as trailing zeros.
Bytes payloadOf (const FirmwareImage& image, FirmwareImage& reader)
{
    Bytes bytes (static_cast<size_t> (image.getHeader().payloadSize));
    reader.seekTo (1);
    bytes.resize (static_cast<size_t> (reader.read (bytes.data(), static_cast<int> (bytes.size()))));
    return bytes;
}

using FirmwareImageTest = testsupport::EnglishImageTest;

} // namespace

// What each header gives; the description made of it: tests/ui/ImageDescriptionTests.cpp.
TEST_F (FirmwareImageTest, HeaderCases)
{
    testsupport::forEachHeaderCase (folder, [] (const testsupport::HeaderCase& c, FirmwareImage& image, bool opened)
    {
        EXPECT_EQ (opened, c.opens);
        EXPECT_EQ (image.isValid(), c.opens);
        EXPECT_EQ (image.hasFormatVersion (2), c.hasVersion2);
        // Version 0 is expected of every image that opened, version 2 ones included, so
        // hasFormatVersion asks for "at least", not for equality.
        EXPECT_EQ (image.hasFormatVersion (0), c.opens);
        EXPECT_EQ (image.getPostUpdateDelaySeconds(), c.delaySeconds);
        EXPECT_EQ (image.getHeader().product, c.product);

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
            // A refused file must leave nothing behind: the raw header equals a default one, and
            // reading from the first block gives 0 bytes.
            EXPECT_EQ (image.getHeader().raw, FirmwareImage::Header().raw);
            Bytes buffer (16);
            image.seekTo (1);
            EXPECT_EQ (image.read (buffer.data(), 16), 0);
        }
    });
}

TEST_F (FirmwareImageTest, ServesThePayloadFromItsOffset)
{
    for (int format : { 0, 2 })
    {
        SCOPED_TRACE (format);
        auto s = englishImage (format);
        // 5000 bytes are 9 blocks of 540 and 140 more, so the read has to go on past the last
        // whole block.
        s.payloadSize = 5000;
        FirmwareImage image;
        ASSERT_TRUE (image.open (folder.write ("p.bin", s.build())));
        EXPECT_EQ (payloadOf (image, image), SampleImage::payloadBytes (5000, s.seed));
    }
}

TEST_F (FirmwareImageTest, AcceptedManufacturersRestrictTheImages)
{
    const auto path = folder.write ("m.bin", englishImage (0).build());
    FirmwareImage image;
    image.addAcceptedManufacturer ("Other");
    EXPECT_FALSE (image.open (path));
    EXPECT_FALSE (image.hasHeader());

    // Names add up in the list, and the object that has just refused the file can open it now.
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
    // A format 0 file has no post-update block, so the 15 seconds come from saveAsVersion2, which
    // adds that block.
    EXPECT_EQ (copy.getPostUpdateDelaySeconds(), 15);
    EXPECT_EQ (copy.getHeader().product, source.getHeader().product);
    EXPECT_EQ (copy.getHeader().version, source.getHeader().version);
    EXPECT_EQ (copy.getNotes(), source.getNotes());
    // The offsets are worked out anew for the longer header: notes at 956, the payload right
    // behind them, then the post-update block after the 2000 payload bytes.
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
    for (const auto& c : testsupport::hostileNotesCases())
    {
        SCOPED_TRACE (c.name);
        SampleImage s;
        const auto bytes = testsupport::hostileNotesImage (c, s);

        FirmwareImage image;
        ASSERT_TRUE (image.open (folder.write ("hostile.bin", bytes)));
        EXPECT_EQ (image.getNotes().contains ("Fixes"), c.notesShown);
        EXPECT_EQ (image.getHeader().product, "Widget X");
        EXPECT_EQ (payloadOf (image, image), SampleImage::payloadBytes (1080, s.seed));
    }
}

//==============================================================================
// What the description says of each: tests/ui/ImageDescriptionTests.cpp.
TEST_F (FirmwareImageTest, APayloadThatIsNotAllInTheFileIsShownButNeverComplete)
{
    using State = FirmwareImage::PayloadState;

    for (const auto& c : testsupport::payloadCases())
    {
        SCOPED_TRACE (c.name);
        const auto s = testsupport::payloadCaseImage (c);
        auto bytes = s.build();
        // The bytes change after the build, so the header can promise a payload that the file no
        // longer holds.
        c.change (bytes);

        FirmwareImage image;
        ASSERT_TRUE (image.open (folder.write ("image.bin", bytes))) << "a firmware file still, shown with what is wrong";
        EXPECT_EQ (image.getPayloadState(), c.state);
        EXPECT_EQ (image.isComplete(), c.state == State::complete);
        EXPECT_EQ (image.getPayloadBytesPresent(), c.present);
        EXPECT_EQ (image.getBlockCount(), c.blocks);
        EXPECT_EQ (image.getBytesNotSent(), c.notSent);

        // Only the bytes an update sends are checked, and only for an image that can be sent.
        const auto payload = SampleImage::payloadBytes (c.payloadSize, s.seed);
        // The expected digest is made from the seed, not from the changed bytes, and covers whole
        // blocks of 540 only; an image that is not complete gives an empty string.
        EXPECT_EQ (image.getSentBytesDigest(),
                   c.state == State::complete ? Sha256::of (payload.data(), static_cast<size_t> (c.blocks * 540)) : juce::String());
    }
}
