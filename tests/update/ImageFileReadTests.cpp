// One read of a whole image for its signature, the digest of the bytes sent and the parts
// shown: a file changed between the reads, or after the check, is never written as signed.

#include "update/FirmwareImage.h"
#include "update/ImageFileRead.h"
#include "update/ImageFiles.h"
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

hidsim::SampleImage sampleImage()
{
    hidsim::SampleImage sample;
    sample.formatVersion = 2;
    sample.version = "2.1.0";
    sample.payloadSize = 540 * 4 + 30;   // 30 bytes after the last whole block are never sent
    sample.postUpdateDelaySeconds = 1;
    return sample;
}

/// A trust of one vendor's key, signatures required or not.
struct SigningVendor
{
    MinisignSecretKey secret = *MinisignSecretKey::generate();

    std::shared_ptr<const ImageTrust> trust (bool required) const
    {
        auto t = std::make_shared<ImageTrust>();
        t->keys.add (secret.publicKey());
        t->policy = SignaturePolicy().withRequirement (required);
        return t;
    }

    /// Writes IMAGE.minisig over `bytes` beside `imagePath`.
    void sign (const juce::String& imagePath, const Bytes& bytes) const
    {
        const auto signature = MinisignSignature::create (secret, Blake2b512::of (bytes.data(), bytes.size()), "vendor build 7");
        juce::File (imagePath + ".minisig").replaceWithText (juce::String::fromUTF8 (signature.toText().c_str()));
    }
};

} // namespace

TEST (ImageFileRead, DigestsAndCopiesComeFromOneReadOfTheWholeFile)
{
    testsupport::TempFolder folder;
    const auto sample = sampleImage();
    const auto bytes = sample.build();
    const auto path = folder.write ("image.bin", bytes);

    ImageFileRead::Areas areas;
    areas.header = { 0, 956 };
    areas.notes = { (juce::int64) sample.notesOffset(), (juce::int64) sample.notes.size() };
    areas.sentBytes = { (juce::int64) sample.payloadOffset(), 540 * 4 };
    areas.postUpdateBlock = { (juce::int64) bytes.size() - 256, 256 };

    const auto read = ImageFileRead::of (path, areas);

    ASSERT_TRUE (read.fileDigest.has_value());
    EXPECT_EQ (*read.fileDigest, Blake2b512::of (bytes.data(), bytes.size()));
    EXPECT_EQ (read.sentBytesDigest, Sha256::of (bytes.data() + sample.payloadOffset(), 540 * 4));
    EXPECT_EQ (read.header, juce::MemoryBlock (bytes.data(), 956));
    EXPECT_EQ (read.notes, juce::MemoryBlock (sample.notes.data(), sample.notes.size()));
    EXPECT_EQ (read.postUpdateBlock, juce::MemoryBlock (bytes.data() + bytes.size() - 256, 256));

    // Bytes the file does not hold give no digest of them; a missing file gives nothing.
    areas.sentBytes.size = (juce::int64) bytes.size();
    EXPECT_TRUE (ImageFileRead::of (path, areas).sentBytesDigest.isEmpty());
    EXPECT_FALSE (ImageFileRead::of (folder.file ("none.bin").getFullPathName(), areas).fileDigest.has_value());
}

TEST (ImageFileRead, AFileChangedBetweenTheHeaderReadAndTheWholeReadIsNeverWritable)
{
    struct Case
    {
        const char* name;
        std::function<void (Bytes&, const hidsim::SampleImage&)> change;
        bool changedWhileRead;   ///< else: read the same, and the signature decides
        bool writable;
    };

    const Case cases[] {
        { "unchanged",             [] (Bytes&, auto&) {}, false, true },
        { "a header text",         [] (Bytes& b, auto&) { b[20] ^= 1; }, true, false },
        { "a notes byte",          [] (Bytes& b, auto& s) { b[s.notesOffset() + 5] ^= 1; }, true, false },
        { "the post-update delay", [] (Bytes& b, auto&) { b[b.size() - 256] ^= 1; }, true, false },
        // The payload is not a part that is shown: the signature over the whole file refuses it.
        { "a payload byte",        [] (Bytes& b, auto& s) { b[s.payloadOffset() + 100] ^= 1; }, false, false },
    };

    const SigningVendor vendor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        testsupport::TempFolder folder;
        const auto sample = sampleImage();
        auto bytes = sample.build();
        const auto path = folder.write ("image.bin", bytes);
        vendor.sign (path, bytes);

        FirmwareImage image;
        image.setTrust (vendor.trust (true));
        ASSERT_TRUE (image.openWithoutDigest (path));
        EXPECT_FALSE (image.isWritable()) << "nothing is written before the whole read";

        c.change (bytes, sample);
        folder.write ("image.bin", bytes);
        image.adoptRead (ImageFileRead::of (path, image.getAreas()));

        EXPECT_EQ (image.wasChangedWhileRead(), c.changedWhileRead);
        EXPECT_EQ (image.isWritable(), c.writable);
        EXPECT_EQ (image.getSignature().isValid(), c.writable);
        EXPECT_EQ (image.getSentBytesDigest().isNotEmpty(), ! c.changedWhileRead);
        EXPECT_EQ (image.getDescription().contains ("signature.changedHeadline"), c.changedWhileRead) << image.getDescription();
        EXPECT_EQ (image.getDescription().contains ("signature.valid"), c.writable) << image.getDescription();
    }
}

TEST (ImageFileRead, ARefusedImageIsNeverWrittenAndASignedOneSwappedAfterTheCheckEndsAsChanged)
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
        // The signature was checked over the bytes first read; the write thread checks what it
        // sends against the digest of that same read.
        { "signed, swapped after the check", true, true,  true,  UnitUpdate::Cause::imageChanged,     true },
    };

    const SigningVendor vendor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        hidsim::reset();
        testsupport::TempFolder folder;
        const auto sample = sampleImage();
        auto bytes = sample.build();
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
            bytes[sample.payloadOffset() + 600] ^= 1;   // in place: the open stream reads it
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
        EXPECT_EQ (! hidsim::state (device.path).reports.empty(), c.anythingSent);
    }

    hidsim::reset();
}
