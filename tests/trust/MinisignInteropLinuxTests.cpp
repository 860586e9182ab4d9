// Both ways with Debian's minisign, run as a child process: what minisign signs verifies here,
// what this program signs verifies with minisign -V, and each reads the other's key files,
// with and without password (the password fed through standard input, as a script does).
// A key with password costs minisign's scrypt (1 GiB, some seconds) each time it is used.

#include "trust/ImageSignature.h"
#include "trust/MinisignSecretKey.h"
#include "trust/MinisignSignature.h"
#include "trust/SmallFile.h"
#include "update/ImageFiles.h"

#include "SampleImage.h"

#include <gtest/gtest.h>

namespace
{

// Lets this program and the minisign command check each other's work on a small image in a
// temporary folder. SetUp writes firmware.bin, one side then makes the keys and the signature, and
// the other side reads them from the same folder. shell changes into that folder first, so the
// bare names in a command line and the names given to file() mean the same files. The signature
// lies beside the image, where both sides look for it. Some tests then change one byte of the
// image and expect the check to fail.
struct Run
{
    // Stays -1 when the shell cannot be started, so that this does not look like success.
    int exitCode = -1;
    juce::String output;   ///< standard output and standard error
};

/// Runs a shell command line in `folder`.
Run shell (const juce::File& folder, const juce::String& commandLine)
{
    juce::ChildProcess child;
    Run run;

    // As an array, the whole command line reaches sh as one argument. The quotes keep a folder
    // name with spaces together, and && keeps the command from running elsewhere if cd fails.
    if (! child.start (juce::StringArray { "/bin/sh", "-c", "cd '" + folder.getFullPathName() + "' && " + commandLine }))
        return run;

    // Read before waiting: a child that fills its output pipe would block until someone reads it.
    // The wait of two minutes leaves room for scrypt.
    run.output = child.readAllProcessOutput();
    child.waitForProcessToFinish (120000);
    run.exitCode = static_cast<int> (child.getExitCode());
    return run;
}

bool minisignInstalled()
{
    juce::ChildProcess which;
    return which.start ("sh -c 'command -v minisign'") && which.readAllProcessOutput().trim().isNotEmpty();
}

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave only the helper and the test would go on.
#define SKIP_WITHOUT_MINISIGN() \
    if (! minisignInstalled()) \
        GTEST_SKIP() << "minisign is not installed: run scripts/setup.sh (CI has it); these tests check interoperability with it"

class MinisignInterop : public testing::Test
{
protected:
    void SetUp() override
    {
        hidsim::SampleImage sample;
        // The payload is 4 * 540 = 2160 bytes, and changeOneByte needs an image longer than 1000.
        sample.payloadSize = 4 * 540;
        sample.seed = 11;
        const auto bytes = sample.build();
        image = juce::File (folder.write ("firmware.bin", bytes));
    }

    juce::File file (const juce::String& name) const    { return folder.file (name); }
    // Gets the folder as the parent of a made-up name; no file "x" is written here.
    juce::File here() const                             { return folder.file ("x").getParentDirectory(); }

    std::string text (const juce::String& name) const
    {
        return file (name).loadFileAsString().toStdString();
    }

    // Checks the image with the given key as the only trusted one. The digest and the signature
    // file are read anew on each call, so a change made after signing is seen. The text must hold
    // a well-formed public key, since the result is used without a check.
    SignatureCheck checkHere (const std::string& publicKeyText) const
    {
        TrustedKeys keys;
        keys.add (*MinisignPublicKey::parse (publicKeyText).key);
        return ImageSignature::check (*Blake2b512::ofFile (image), ImageSignature::readSignatureFileOf (image), keys);
    }

    // Signs the image as it is now and replaces a signature file that is already there.
    void signHere (const MinisignSecretKey& key, const std::string& comment) const
    {
        const auto signature = MinisignSignature::create (key, *Blake2b512::ofFile (image), comment);
        ImageSignature::signatureFileOf (image).replaceWithText (signature.toText());
    }

    // XOR flips one bit, so the byte differs whatever it was (0x41 becomes 0x51) and the length
    // stays the same. A second call would undo the change.
    void changeOneByte() const
    {
        juce::MemoryBlock bytes;
        image.loadFileAsData (bytes);
        static_cast<char*> (bytes.getData())[1000] ^= 0x10;
        image.replaceWithData (bytes.getData(), bytes.getSize());
    }

    testsupport::TempFolder folder;
    juce::File image;
};

} // namespace

TEST_F (MinisignInterop, SignedByMinisignVerifiesHere)
{
    SKIP_WITHOUT_MINISIGN();
    // ASSERT, because nothing after this makes sense without the key pair. -W makes a key without
    // password, so minisign does not ask for one.
    ASSERT_EQ (shell (here(), "minisign -G -W -p vendor.pub -s vendor.sec").exitCode, 0);
    const auto signing = shell (here(), "minisign -S -s vendor.sec -m firmware.bin -t 'VEK release 2.1.0'");
    ASSERT_EQ (signing.exitCode, 0) << signing.output;

    const auto check = checkHere (text ("vendor.pub"));
    EXPECT_EQ (check.status, SignatureCheck::Status::valid) << SignatureCheck::reasonOf (check.problem) << " " << check.detail;
    // The signer is the trusted comment given with -t.
    EXPECT_EQ (check.signer, "VEK release 2.1.0");
    EXPECT_EQ (check.keyId, MinisignPublicKey::parse (text ("vendor.pub")).key->keyId().toString());

    // minisign's comment names the same id (without leading zeros).
    EXPECT_TRUE (juce::String (text ("vendor.pub")).upToFirstOccurrenceOf ("\n", false, false)
                     .endsWith (check.keyId.trimCharactersAtStart ("0")));

    changeOneByte();
    EXPECT_EQ (checkHere (text ("vendor.pub")).problem, SignatureCheck::Problem::badSignature);
}

TEST_F (MinisignInterop, MinisignsLegacySignatureIsRefusedByName)
{
    SKIP_WITHOUT_MINISIGN();
    ASSERT_EQ (shell (here(), "minisign -G -W -p vendor.pub -s vendor.sec").exitCode, 0);
    ASSERT_EQ (shell (here(), "minisign -S -l -s vendor.sec -m firmware.bin").exitCode, 0);

    // The signature is genuine and its key is trusted, so the form alone causes the refusal.
    const auto check = checkHere (text ("vendor.pub"));
    EXPECT_EQ (check.status, SignatureCheck::Status::invalid);
    EXPECT_EQ (check.problem, SignatureCheck::Problem::legacyFormat);
}

TEST_F (MinisignInterop, SignedHereVerifiesWithMinisign)
{
    SKIP_WITHOUT_MINISIGN();
    auto key = MinisignSecretKey::generate();
    ASSERT_TRUE (key.has_value());
    file ("here.pub").replaceWithText (key->publicKey().toText());
    // The tabs show that the comment survives signing, writing and minisign's reading unchanged;
    // the time in it is plain text.
    signHere (*key, "timestamp:1797379868\tfile:firmware.bin\thashed");

    const auto verified = shell (here(), "minisign -V -p here.pub -m firmware.bin");
    EXPECT_EQ (verified.exitCode, 0) << verified.output;
    EXPECT_TRUE (verified.output.contains ("Trusted comment: timestamp:1797379868\tfile:firmware.bin\thashed")) << verified.output;

    // minisign finds the change too: the check above means something.
    changeOneByte();
    EXPECT_NE (shell (here(), "minisign -V -p here.pub -m firmware.bin").exitCode, 0);
}

TEST_F (MinisignInterop, MinisignSignsWithASecretKeyFileWrittenHereWithoutPassword)
{
    SKIP_WITHOUT_MINISIGN();
    auto key = MinisignSecretKey::generate();
    file ("here.sec").replaceWithText (key->toText());
    file ("here.pub").replaceWithText (key->publicKey().toText());

    // Nothing is fed to standard input, since toText writes a key without password.
    const auto signing = shell (here(), "minisign -S -s here.sec -m firmware.bin -t 'by minisign with our key'");
    ASSERT_EQ (signing.exitCode, 0) << signing.output;

    const auto check = checkHere (text ("here.pub"));
    EXPECT_EQ (check.status, SignatureCheck::Status::valid) << SignatureCheck::reasonOf (check.problem);
    EXPECT_EQ (check.signer, "by minisign with our key");
}

TEST_F (MinisignInterop, PasswordKeyMadeByMinisignSignsThereAndHere)
{
    SKIP_WITHOUT_MINISIGN();
    // minisign -G reads the password twice, -S once, each a line of standard input.
    const auto made = shell (here(), "printf 'pass word\\npass word\\n' | minisign -G -p vendor.pub -s vendor.sec");
    ASSERT_EQ (made.exitCode, 0) << made.output;
    // The doubled backslash passes \n on to the shell's printf, which turns it into the line end
    // after the password.
    const auto signing = shell (here(), "printf 'pass word\\n' | minisign -S -s vendor.sec -m firmware.bin -t 'minisign, password key'");
    ASSERT_EQ (signing.exitCode, 0) << signing.output;

    const auto check = checkHere (text ("vendor.pub"));
    EXPECT_EQ (check.status, SignatureCheck::Status::valid) << SignatureCheck::reasonOf (check.problem);
    EXPECT_EQ (check.signer, "minisign, password key");

    // The same key file, decrypted here, signs what minisign verifies.
    EXPECT_TRUE (MinisignSecretKey::inspect (text ("vendor.sec")).encrypted);
    auto loaded = MinisignSecretKey::load (text ("vendor.sec"), "pass word");
    ASSERT_TRUE (loaded.key.has_value()) << loaded.reason;
    EXPECT_EQ (loaded.key->publicKey().key(), MinisignPublicKey::parse (text ("vendor.pub")).key->key());

    // Replaces the signature minisign made above. Finding this comment in the output below shows
    // that the new one was verified.
    signHere (*loaded.key, "signed here with minisign's password key");
    const auto verified = shell (here(), "minisign -V -p vendor.pub -m firmware.bin");
    EXPECT_EQ (verified.exitCode, 0) << verified.output;
    EXPECT_TRUE (verified.output.contains ("signed here with minisign's password key")) << verified.output;
}

TEST_F (MinisignInterop, PasswordKeyWrittenHereSignsInMinisign)
{
    SKIP_WITHOUT_MINISIGN();
    auto key = MinisignSecretKey::generate();
    const auto encrypted = key->toEncryptedText ("s3cret");   // minisign's own scrypt limits
    ASSERT_TRUE (encrypted.has_value());
    file ("here.sec").replaceWithText (*encrypted);
    file ("here.pub").replaceWithText (key->publicKey().toText());

    const auto signing = shell (here(), "printf 's3cret\\n' | minisign -S -s here.sec -m firmware.bin -t 'minisign with our password key'");
    ASSERT_EQ (signing.exitCode, 0) << signing.output;

    // here.pub was written from the key before encryption, so a valid result shows that minisign
    // decrypted the same secret key.
    const auto check = checkHere (text ("here.pub"));
    EXPECT_EQ (check.status, SignatureCheck::Status::valid) << SignatureCheck::reasonOf (check.problem);
    EXPECT_EQ (check.signer, "minisign with our password key");
}
