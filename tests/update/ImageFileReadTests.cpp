// One read of a whole image for its signature, the digests and the parts shown and sent: a
// file changed between the header's read and the whole read is never written, and one changed
// after its check changes nothing that is sent.

#include "update/FirmwareImage.h"
#include "update/CheckedImage.h"
#include "update/ImageFileRead.h"
#include "update/ImageFiles.h"
#include "update/SignedImageCases.h"
#include "update/ImageTrust.h"
#include "update/Sha256.h"
#include "update/UnitUpdate.h"
#include "trust/MinisignSecretKey.h"
#include "trust/MinisignSignature.h"
#include "ui/MessageLoop.h"

#include <HidSim.h>
#include <SampleImage.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace
{

using Bytes = std::vector<std::uint8_t>;

} // namespace

TEST (ImageFileRead, DigestsAndBytesComeFromOneReadOfTheWholeFile)
{
    testsupport::TempFolder folder;
    const auto sample = testsupport::imageReadSample();
    const auto bytes = sample.build();
    const auto path = folder.write ("image.bin", bytes);

    const auto read = ImageFileRead::of (path, FirmwareImage::payloadOf);

    ASSERT_TRUE (read.isWhole());
    EXPECT_EQ (read.problem, RegularFile::Reason::none);
    EXPECT_EQ (*read.fileDigest, Blake2b512::of (bytes.data(), bytes.size()));
    ASSERT_EQ (read.bytes->getSize(), (juce::int64) bytes.size());
    EXPECT_EQ (Bytes (read.bytes->data(), read.bytes->data() + bytes.size()), bytes);
    EXPECT_FALSE (read.bytes->isSealedCopy()) << "a small image is held in the heap";

    const auto* payload = bytes.data() + sample.payloadOffset();
    EXPECT_EQ (read.sentBytesDigest, Sha256::of (payload, 540 * 4));
    EXPECT_EQ (read.payloadDigest, Sha256::of (payload, sample.payloadSize));
    EXPECT_EQ (read.payloadBytes, (juce::int64) sample.payloadSize);

    // Bytes the file does not hold give no digest of them; a missing file gives nothing.
    auto cut = bytes;
    cut.resize (sample.payloadOffset() + 540 * 3 + 10);
    const auto short_ = ImageFileRead::of (folder.write ("cut.bin", cut), FirmwareImage::payloadOf);
    EXPECT_TRUE (short_.isWhole());
    EXPECT_TRUE (short_.sentBytesDigest.isEmpty());
    EXPECT_EQ (short_.payloadBytes, 540 * 3 + 10);
    EXPECT_EQ (short_.payloadDigest, Sha256::of (payload, 540 * 3 + 10));

    // A file that is no image is read no further than its first bytes, and held not at all.
    auto other = bytes;
    other[0] = 'X';
    const auto notImage = ImageFileRead::of (folder.write ("other.bin", other), FirmwareImage::payloadOf);
    EXPECT_TRUE (notImage.notAnImage);
    EXPECT_FALSE (notImage.isWhole());
    EXPECT_EQ (notImage.bytes, nullptr);

    const auto missing = ImageFileRead::of (folder.file ("none.bin").getFullPathName(), FirmwareImage::payloadOf);
    EXPECT_FALSE (missing.isWhole());
    EXPECT_EQ (missing.problem, RegularFile::Reason::missing);
    EXPECT_EQ (missing.bytes, nullptr);
}

TEST (ImageFileRead, ALargeImageIsHeldAsASealedCopyOutsideTheHeap)
{
    testsupport::TempFolder folder;
    auto sample = testsupport::imageReadSample();
    sample.payloadSize = (std::uint32_t) ImageBytes::heldInHeapUpTo;   // the file is larger: header, notes, block
    const auto bytes = sample.build();
    const auto path = folder.write ("large.bin", bytes);

    FirmwareImage image;
    ASSERT_TRUE (image.open (path));
    ASSERT_TRUE (image.isWritable());
    const auto& copy = image.getChecked()->getFileBytes();
    EXPECT_TRUE (copy.isSealedCopy());
    ASSERT_EQ (copy.getSize(), (juce::int64) bytes.size());
    EXPECT_EQ (std::memcmp (copy.data(), bytes.data(), bytes.size()), 0);
    EXPECT_EQ (image.getSentBytesDigest(), Sha256::of (bytes.data() + sample.payloadOffset(), (size_t) image.getBlockCount() * 540));
}

// What the description says of each: tests/ui/ImageDescriptionTests.cpp.
TEST (ImageFileRead, AFileChangedBetweenTheHeaderReadAndTheWholeReadIsNeverWritable)
{
    testsupport::forEachChangedBetweenReads ([] (const testsupport::ChangedCase& c, const FirmwareImage& image)
    {
        EXPECT_EQ (image.wasChangedWhileRead(), c.changedWhileRead);
        EXPECT_EQ (image.isWritable(), c.writable);
        EXPECT_EQ (image.getSignature().isValid(), c.writable);
        EXPECT_EQ (image.getSentBytesDigest().isNotEmpty(), ! c.changedWhileRead);
    });
}

TEST (ImageFileRead, ARefusedImageIsNeverWrittenAndASignedOneRewrittenAfterItsCheckIsSentAsChecked)
{
    struct Case
    {
        const char* name;
        bool sign, required, swapAfterCheck;
        UnitUpdate::Cause cause;
        bool anythingSent;
    };

    const Case cases[] {
        { "signed",                         true,  true,  false, UnitUpdate::Cause::success,          true },
        { "unsigned, signatures required",  false, true,  false, UnitUpdate::Cause::signatureRefused, false },
        { "unsigned, none required",        false, false, false, UnitUpdate::Cause::success,          true },
        // The signature was checked over the bytes of the one read, and those bytes are what is
        // sent: the file rewritten afterwards changes nothing that reaches the device. (This
        // case once expected the rewritten bytes to be sent and the update to end as changed.)
        { "signed, rewritten after the check", true, true,  true,  UnitUpdate::Cause::success,        true },
    };

    const testsupport::SigningVendor vendor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        hidsim::reset();
        testsupport::TempFolder folder;
        const auto sample = testsupport::imageReadSample();
        auto bytes = sample.build();
        const auto checkedBytes = bytes;
        const auto path = folder.write ("image.bin", bytes);

        if (c.sign)
            vendor.sign (path, bytes);

        hidsim::DeviceConfig device;
        device.vendorId = sample.vendorId;
        device.productId = sample.productId;
        device.path = "sim:signed";
        device.versionText = "2.0.9";
        device.updatedVersionText = sample.version;
        hidsim::addDevice (device);

        FirmwareImage image;
        image.setTrust (vendor.trust (c.required));
        ASSERT_TRUE (image.open (path));

        if (c.swapAfterCheck)
        {
            bytes[sample.payloadOffset() + 600] ^= 1;   // in place, unsigned bytes
            juce::FileOutputStream out { juce::File (path) };
            ASSERT_TRUE (out.setPosition (0));
            out.write (bytes.data(), bytes.size());
        }

        HidDeviceDescription unit;
        unit.vendorId = device.vendorId;
        unit.productId = device.productId;
        unit.path = device.path;

        UnitUpdate::Options options;
        options.verify = false;
        options.mayOpen = [] (const juce::String&) { return true; };

        struct Ended final : public UnitUpdate::Listener
        {
            void unitEnded (UnitUpdate&, const UnitUpdate::Outcome& o) override { outcome = o; }
            std::optional<UnitUpdate::Outcome> outcome;
        } listener;

        {
            UnitUpdate update (image, unit, options, listener);
            update.start();
            ASSERT_TRUE (pumpUntil ([&] { return update.hasEnded(); }));
        }

        ASSERT_TRUE (listener.outcome.has_value());
        EXPECT_EQ (listener.outcome->cause, c.cause);
        const auto reports = hidsim::state (device.path).reports;
        EXPECT_EQ (! reports.empty(), c.anythingSent);

        if (c.anythingSent)
        {
            const auto* payload = checkedBytes.data() + sample.payloadOffset();
            EXPECT_EQ (testsupport::payloadOfReports (reports), Bytes (payload, payload + 540 * 4));
        }
    }

    hidsim::reset();
}
