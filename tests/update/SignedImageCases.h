#pragma once

// A signed sample image and the changes between the header's read and the whole read that the
// image read's tests (tests/update) and the description's tests (tests/ui) both go through.

#include "trust/MinisignSecretKey.h"
#include "trust/MinisignSignature.h"
#include "update/FirmwareImage.h"
#include "update/ImageFileRead.h"
#include "update/ImageFiles.h"
#include "update/ImageTrust.h"

#include <SampleImage.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace testsupport
{

/// Format 2, version 2.1.0, four whole blocks and 30 bytes after them, a 1 s post-update delay.
inline hidsim::SampleImage imageReadSample()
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
    void sign (const juce::String& imagePath, const std::vector<std::uint8_t>& bytes) const
    {
        const auto signature = MinisignSignature::create (secret, Blake2b512::of (bytes.data(), bytes.size()), "vendor build 7");
        juce::File (imagePath + ".minisig").replaceWithText (juce::String::fromUTF8 (signature.toText().c_str()));
    }
};

/// A change made to the file after its header was read and before the whole read.
struct ChangedCase
{
    const char* name;
    std::function<void (std::vector<std::uint8_t>&, const hidsim::SampleImage&)> change;
    bool changedWhileRead;   ///< else: read the same, and the signature decides
    bool writable;
};

inline std::vector<ChangedCase> changedBetweenReadsCases()
{
    using Bytes = std::vector<std::uint8_t>;

    return {
        { "unchanged",             [] (Bytes&, auto&) {}, false, true },
        { "a header text",         [] (Bytes& b, auto&) { b[20] ^= 1; }, true, false },
        { "a notes byte",          [] (Bytes& b, auto& s) { b[s.notesOffset() + 5] ^= 1; }, true, false },
        { "the post-update delay", [] (Bytes& b, auto&) { b[b.size() - 256] ^= 1; }, true, false },
        // The payload is not a part that is shown: the signature over the whole file refuses it.
        { "a payload byte",        [] (Bytes& b, auto& s) { b[s.payloadOffset() + 100] ^= 1; }, false, false },
    };
}

/// The signed sample image, its header read (openWithoutDigest, signatures required), then
/// changed as the case says and read whole (adoptRead). False when the header did not open
/// or the image was writable before its whole read.
inline bool readChangedBetweenReads (const ChangedCase& c, const SigningVendor& vendor, TempFolder& folder, FirmwareImage& image)
{
    const auto sample = imageReadSample();
    auto bytes = sample.build();
    const auto path = folder.write ("image.bin", bytes);
    vendor.sign (path, bytes);

    image.setTrust (vendor.trust (true));

    if (! image.openWithoutDigest (path) || image.isWritable())   // nothing is written before the whole read
        return false;

    c.change (bytes, sample);
    folder.write ("image.bin", bytes);
    image.adoptRead (ImageFileRead::of (path, FirmwareImage::payloadOf));
    return true;
}

/// Reads each case's image as readChangedBetweenReads does, and gives it to `check`.
inline void forEachChangedBetweenReads (const std::function<void (const ChangedCase&, const FirmwareImage&)>& check)
{
    const SigningVendor vendor;

    for (const auto& c : changedBetweenReadsCases())
    {
        SCOPED_TRACE (c.name);
        TempFolder folder;
        FirmwareImage image;

        if (readChangedBetweenReads (c, vendor, folder, image))
            check (c, image);
        else
            ADD_FAILURE() << "the header did not open, or the image was writable before its whole read";
    }
}

} // namespace testsupport
