// `flash` of signed and unsigned images: what the signature policy refuses is refused before
// anything reaches the device, and a signature counts only for the bytes it was made over.

#include "cli/CliOutput.h"
#include "cli/CliProcess.h"
#include "station/ExitCode.h"
#include "cli/SimulatedFlash.h"
#include "trust/Blake2b512.h"
#include "trust/MinisignSecretKey.h"
#include "trust/MinisignSignature.h"
#include "update/ImageFiles.h"

#include "SampleImage.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

using namespace testsupport;

/// A vendor's key pair, its public key in a file of its own.
struct Vendor
{
    // The body runs once `secret` has been generated and puts its public half on disk, so the path
    // can be passed to --trusted-key as soon as the object exists. The secret half stays in memory
    // and signs through signatureOf().
    explicit Vendor (const juce::File& publicKeyFile)
        : secret (*MinisignSecretKey::generate()), publicFile (publicKeyFile)
    {
        publicFile.replaceWithText (juce::String::fromUTF8 (secret.publicKey().toText().c_str()));
    }

    /// The text of IMAGE.minisig over `bytes`.
    std::string signatureOf (const Bytes& bytes, const juce::String& comment = "vendor build 42") const
    {
        // What gets signed is the BLAKE2b-512 hash of the bytes, not the bytes themselves.
        // `comment` becomes the trusted comment, which the program reports as "signer" in its last
        // record.
        const auto prehash = Blake2b512::of (bytes.data(), bytes.size());
        return MinisignSignature::create (secret, prehash, comment.toStdString()).toText();
    }

    MinisignSecretKey secret;
    juce::File publicFile;
};

// Holds a simulated device described by `config`, two unrelated key pairs and the file in which
// the data received by the device lands. flash() lays out image and signature, runs the program
// and leaves `received` for the test to read.
class CliSignedFlash : public testing::Test
{
protected:
    CliSignedFlash()
    {
        image.formatVersion = 2;
        image.payloadSize = 540 * 4;
        image.seed = 5;
        config.replaceWithText (deviceSection (image, "sim:signed"));
    }

    /// No trusted keys but those given, and no policy of the user's: HOME and the user's
    /// configuration in the test's folder.
    std::map<std::string, std::string> environment() const
    {
        auto env = preloadedDevices (config);
        env["HIDSIM_RECEIVED"] = received.getFullPathName().toStdString();
        env["HOME"] = folder.file ("home").getFullPathName().toStdString();
        env["XDG_CONFIG_HOME"] = folder.file ("home/.config").getFullPathName().toStdString();
        return env;
    }

    CliRun flash (const Bytes& imageBytes, const std::optional<std::string>& signature, std::vector<std::string> options)
    {
        const auto path = folder.write ("firmware.bin", imageBytes);
        const auto signatureFile = juce::File (path + ".minisig");
        // Runs share the folder and the file name, so a signature left by an earlier run would
        // turn an unsigned image into a signed one.
        signatureFile.deleteFile();

        if (signature)
            signatureFile.replaceWithText (juce::String::fromUTF8 (signature->c_str()));

        // Removed before the run, so whatever the file holds afterwards came from this run.
        received.deleteFile();
        options.insert (options.begin(), { "flash", path.toStdString(), "--json", "--reinstall" });
        return runCli (options, environment());
    }

    // Declared first because the files and vendors below are initialised from it, and members are
    // initialised in declaration order.
    TempFolder folder;
    hidsim::SampleImage image;
    juce::File config = folder.file ("devices.conf");
    juce::File received = folder.file ("received.bin");
    Vendor vendor { folder.file ("vendor.pub") };
    Vendor stranger { folder.file ("stranger.pub") };
};

} // namespace

TEST_F (CliSignedFlash, OnlyWhatThePolicyAllowsReachesTheDevice)
{
    const auto bytes = image.build();
    const auto trustVendor = std::vector<std::string> { "--trusted-key", vendor.publicFile.getFullPathName().toStdString() };
    const auto require = std::vector<std::string> { "--require-signature" };
    auto withOptions = [] (std::vector<std::string> a, const std::vector<std::string>& b) { a.insert (a.end(), b.begin(), b.end()); return a; };

    // Flips the lowest bit, so the copy differs from `bytes` whatever the byte was, with its
    // length unchanged.
    auto changed = [&bytes] (size_t at)
    {
        auto copy = bytes;
        copy[at] ^= 0x01;
        return copy;
    };

    Bytes other = bytes;
    other.push_back (0);   // another file: one byte longer

    const auto payloadAt = image.payloadOffset();
    // Made once over the unchanged bytes and paired with the altered images below, so that the
    // image is the one thing that differs from a valid pair.
    const auto vendorSignature = vendor.signatureOf (bytes);

    struct Case
    {
        const char* name;
        Bytes image;
        std::optional<std::string> signature;
        std::vector<std::string> options;
        ExitCode expected;
        // Read for successful runs only, as `saying` is for refused ones; the column that does not
        // apply is left empty.
        const char* signatureName;
        const char* saying;
    };

    // The payload is 540 * 4 = 2160 bytes, so payloadAt + 600 lies inside it. The stranger's
    // signature matches the bytes, which leaves trust as the reason to refuse. A missing signature
    // is acceptable until --require-signature is given.
    const Case cases[] {
        { "valid, trusted key",        bytes, vendorSignature, trustVendor, ExitCode::success, "valid", "" },
        { "valid, signatures required", bytes, vendorSignature, withOptions (trustVendor, require), ExitCode::success, "valid", "" },
        { "a header byte changed",     changed (20), vendorSignature, trustVendor, ExitCode::signatureRefused, "", "changed after signing" },
        { "a payload byte changed",    changed (payloadAt + 600), vendorSignature, trustVendor, ExitCode::signatureRefused, "", "changed after signing" },
        { "signature of another file", bytes, vendor.signatureOf (other), trustVendor, ExitCode::signatureRefused, "", "changed after signing" },
        { "key not trusted",           bytes, stranger.signatureOf (bytes), trustVendor, ExitCode::signatureRefused, "", "not trusted" },
        { "malformed signature",       bytes, std::string ("untrusted comment: x\nnot base64 at all\n"), trustVendor,
                                       ExitCode::signatureRefused, "", "malformed" },
        { "unsigned, nothing required", bytes, std::nullopt, trustVendor, ExitCode::success, "none", "" },
        { "unsigned, signatures required", bytes, std::nullopt, withOptions (trustVendor, require),
                                       ExitCode::signatureRefused, "", "not signed" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = flash (c.image, c.signature, c.options);
        EXPECT_EQ (run.exitCode, toInt (c.expected)) << run.err;

        if (c.expected == ExitCode::success)
        {
            // Compared with the fixture's `image`, not with c.image. This holds because the
            // successful cases flash the unchanged bytes; an altered image expected to succeed
            // would need its own records.
            EXPECT_EQ (dataRecordsOf (bytesOf (received)), expectedRecords (image));
            const auto records = recordsOf (run.out);
            // An ASSERT, because back() below needs at least one record.
            ASSERT_FALSE (records.empty()) << run.out;
            EXPECT_EQ (records.back()["signature"].toString(), c.signatureName);
            EXPECT_EQ (records.back()["signer"].toString(), juce::String (c.signatureName) == "valid" ? "vendor build 42" : "");
        }
        else
        {
            EXPECT_TRUE (bytesOf (received).empty()) << "nothing reaches the device of a refused image";
            expectOneSentence (run.err);
            EXPECT_NE (run.err.find (c.saying), std::string::npos) << run.err;
        }
    }
}
