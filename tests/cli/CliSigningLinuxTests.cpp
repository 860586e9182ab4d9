// keygen, sign and verify as a user or a build script runs them: real processes, key files on
// disk, passwords through standard input, and Debian's minisign as the other side.

#include "cli/CliOutput.h"
#include "cli/CliProcess.h"
#include "station/ExitCode.h"
#include "trust/MinisignSecretKey.h"
#include "trust/MinisignText.h"
#include "update/ImageFiles.h"

#include "SampleImage.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sys/stat.h>

namespace
{

using namespace testsupport;

// The mask drops the file type bits: a regular file's 0100600 becomes 0600, while setuid, setgid
// and sticky bits would still show. A file that cannot be examined gives 0, which fails a
// comparison with 0600.
mode_t modeOf (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

bool minisignInstalled()
{
    juce::ChildProcess which;
    return which.start ("sh -c 'command -v minisign'") && which.readAllProcessOutput().trim().isNotEmpty();
}

/// The secret's base64 line, and every 12-character piece of it, appear nowhere in the text.
void expectNoSecretIn (const std::string& text, const juce::File& secretKeyFile)
{
    // The second line holds the key's base64, after the comment line. at() throws if there are
    // fewer than two lines, so a broken key file cannot pass as "nothing shown".
    const auto line = MinisignText::linesOf (secretKeyFile.loadFileAsString().toStdString()).at (1);

    // Pieces start at 0, 6, 12 and so on and overlap by half, so a leaked run of 17 characters or
    // more contains a whole piece wherever it begins. Adding 12 to `at` instead of subtracting it
    // from size() keeps a short line from wrapping the unsigned value round.
    for (size_t at = 0; at + 12 <= line.size(); at += 6)
        ASSERT_EQ (text.find (line.substr (at, 12)), std::string::npos) << "a piece of the secret key was shown: " << text;
}

// Gives each test its own folder with a sample image and a configuration folder in it. Tests put
// keys there through makeKeys() or keygen, run the program as a separate process, then judge its
// exit code, its two output streams and the files it leaves.
class CliSigning : public testing::Test
{
protected:
    void SetUp() override
    {
        hidsim::SampleImage sample;
        sample.payloadSize = 4 * 540;
        sample.seed = 5;
        image = juce::File (folder.write ("firmware.bin", sample.build()));
        payloadOffset = sample.payloadOffset();
        // Also creates the parent `config`, which SignRefusesWhatItCannotUse passes as an image
        // that is a folder.
        userKeys().createDirectory();
    }

    juce::File file (const juce::String& name) const    { return folder.file (name); }
    std::string path (const juce::String& name) const   { return file (name).getFullPathName().toStdString(); }

    /// The user's trusted-keys folder of the program run here (its XDG_CONFIG_HOME is in the test's folder).
    juce::File userKeys() const    { return file ("config").getChildFile ("device-updater").getChildFile ("trusted-keys"); }

    std::map<std::string, std::string> environment() const
    {
        return { { "HOME", path ("") }, { "XDG_CONFIG_HOME", path ("config") } };
    }

    // For runs that need no password; where the key is encrypted, the program finds nothing to
    // read and reports that.
    CliRun run (const std::vector<std::string>& arguments) const
    {
        return runCli (arguments, environment());
    }

    /// The program with `input` on its standard input, as `printf '%s' INPUT | device-updater-cli ...` gives it.
    CliRun runWithInput (const std::vector<std::string>& arguments, const std::string& input) const
    {
        // The input travels as a variable, not as part of the script, so quotes and line breaks in
        // it need no escaping. `printf '%s'` adds no line break of its own: "right" arrives
        // without one, and "" is an input that ends at once. The program's path follows the script
        // and becomes $0, its arguments "$@"; as the last command of the pipe it also supplies the
        // exit code.
        auto variables = environment();
        variables["DU_TEST_INPUT"] = input;
        return runCli (arguments, variables, { "/bin/sh", "-c", "printf '%s' \"$DU_TEST_INPUT\" | \"$0\" \"$@\"" });
    }

    /// A key pair without password written here, the way keygen --without-password writes it.
    MinisignSecretKey makeKeys (const juce::String& name) const
    {
        auto key = MinisignSecretKey::generate();
        file (name + ".sec").replaceWithText (key->toText());
        file (name + ".pub").replaceWithText (key->publicKey().toText());
        return std::move (*key);
    }

    // Flips one bit in place, so the size is kept and a second call with the same offset undoes
    // the first. `offset` must lie inside the image. The signature file is not touched, so it no
    // longer fits.
    void changeByte (size_t offset) const
    {
        juce::MemoryBlock bytes;
        image.loadFileAsData (bytes);
        static_cast<char*> (bytes.getData())[offset] ^= 0x01;
        image.replaceWithData (bytes.getData(), bytes.getSize());
    }

    TempFolder folder;
    juce::File image;
    size_t payloadOffset = 0;
};

} // namespace

//==============================================================================
TEST_F (CliSigning, KeygenWithoutPasswordWritesAnOwnerOnlySecretAndNeverShowsIt)
{
    const auto made = run ({ "keygen", "-p", path ("vendor.pub"), "-s", path ("vendor.sec"), "--without-password" });
    ASSERT_EQ (made.exitCode, 0) << made.err;
    EXPECT_EQ (made.err, "");
    EXPECT_EQ (modeOf (file ("vendor.sec")), 0600u);

    const auto publicKey = MinisignPublicKey::parse (file ("vendor.pub").loadFileAsString().toStdString());
    ASSERT_TRUE (publicKey.key.has_value()) << publicKey.problem;
    EXPECT_NE (made.out.find ("key id:         " + publicKey.key->keyId().toString().toStdString() + "\n"), std::string::npos) << made.out;
    expectNoSecretIn (made.out + made.err, file ("vendor.sec"));

    const auto secret = MinisignSecretKey::load (file ("vendor.sec").loadFileAsString().toStdString(), {});
    ASSERT_TRUE (secret.key.has_value()) << secret.reason;
    EXPECT_FALSE (MinisignSecretKey::inspect (file ("vendor.sec").loadFileAsString().toStdString()).encrypted);
    // The public key derived from the secret one must equal the one in the .pub file, or the two
    // files would not be a pair and signatures made with one would not verify with the other.
    EXPECT_EQ (secret.key->publicKey().key(), publicKey.key->key());

    // Neither file is replaced without --force; with it both are.
    const auto before = file ("vendor.sec").loadFileAsString();
    const auto again = run ({ "keygen", "-p", path ("vendor.pub"), "-s", path ("vendor.sec"), "--without-password" });
    EXPECT_EQ (again.exitCode, toInt (ExitCode::usageError));
    expectOneSentence (again.err);
    EXPECT_NE (again.err.find ("--force"), std::string::npos) << again.err;
    // A refused run must leave the old secret as it was, since a lost secret key cannot be made
    // again.
    EXPECT_EQ (file ("vendor.sec").loadFileAsString(), before);

    const auto forced = run ({ "keygen", "-p", path ("vendor.pub"), "-s", path ("vendor.sec"), "--without-password", "--force" });
    EXPECT_EQ (forced.exitCode, 0) << forced.err;
    EXPECT_NE (file ("vendor.sec").loadFileAsString(), before);
    EXPECT_EQ (modeOf (file ("vendor.sec")), 0600u);
}

TEST_F (CliSigning, KeygenAsksForAPasswordAndRefusesNone)
{
    struct Case { const char* name; std::vector<std::string> arguments; const char* input; const char* errorContains; };

    // An empty input and an empty line are told apart: "" gives the program no line at all, "\n"
    // gives it one with nothing in it. The cases about paths pass --without-password, so the
    // password rule cannot be what refuses them.
    const Case cases[] = {
        { "standard input empty", { "keygen", "-p", path ("k.pub"), "-s", path ("k.sec") }, "", "no password came from standard input" },
        { "an empty line", { "keygen", "-p", path ("k.pub"), "-s", path ("k.sec") }, "\n", "empty password" },
        { "no -s", { "keygen", "-p", path ("k.pub"), "--without-password" }, "", "'keygen' needs -s KEY.sec; run 'device-updater-cli keygen --help'" },
        { "no -p", { "keygen", "-s", path ("k.sec"), "--without-password" }, "", "'keygen' needs -p KEY.pub; run 'device-updater-cli keygen --help'" },
        { "neither", { "keygen", "--without-password" }, "", "'keygen' needs -p KEY.pub and -s KEY.sec" },
        { "the same file twice", { "keygen", "-p", path ("k.key"), "-s", path ("k.key"), "--without-password" }, "", "the same file" },
        { "a folder that does not exist", { "keygen", "-p", path ("none/k.pub"), "-s", path ("none/k.sec"), "--without-password" }, "", "cannot be written" },
    };

    for (auto& test : cases)
    {
        SCOPED_TRACE (test.name);
        const auto result = runWithInput (test.arguments, test.input);
        EXPECT_EQ (result.exitCode, toInt (ExitCode::usageError));
        EXPECT_EQ (result.out, "");
        expectOneSentence (result.err);
        EXPECT_NE (result.err.find (test.errorContains), std::string::npos) << result.err;
        // The table uses three file names in one folder, so all three are checked after each run.
        // A run that fails must not leave half of a pair behind either.
        EXPECT_FALSE (file ("k.sec").exists() || file ("k.pub").exists() || file ("k.key").exists()) << "no key file is left";
    }
}

TEST_F (CliSigning, KeygenWithPasswordThenSignWithIt)
{
    // A build script's way: the password as a line of standard input (minisign's scrypt: some seconds each).
    const auto made = runWithInput ({ "keygen", "-p", path ("vendor.pub"), "-s", path ("vendor.sec") }, "pass word\n");
    ASSERT_EQ (made.exitCode, 0) << made.err;
    EXPECT_EQ (modeOf (file ("vendor.sec")), 0600u);
    EXPECT_TRUE (MinisignSecretKey::inspect (file ("vendor.sec").loadFileAsString().toStdString()).encrypted);
    expectNoSecretIn (made.out + made.err, file ("vendor.sec"));
    EXPECT_EQ (made.out.find ("pass word"), std::string::npos);

    const auto signedHere = runWithInput ({ "sign", path ("firmware.bin"), "-s", path ("vendor.sec"), "-t", "VEK release 2.1.0" }, "pass word\n");
    ASSERT_EQ (signedHere.exitCode, 0) << signedHere.err;
    EXPECT_EQ (signedHere.err, "");
    EXPECT_NE (signedHere.out.find ("trusted comment:  VEK release 2.1.0\n"), std::string::npos) << signedHere.out;

    const auto verified = run ({ "verify", path ("firmware.bin"), "--trusted-key", path ("vendor.pub") });
    EXPECT_EQ (verified.exitCode, 0) << verified.err;
    // rfind() with position 0 can match at the start only, which makes this a "starts with" check.
    EXPECT_EQ (verified.out.rfind ("Signed by VEK release 2.1.0\n", 0), 0u) << verified.out;

    // GTEST_SKIP returns from the test here. The checks above have already run, so only the
    // comparison with minisign is lost where it is not installed.
    if (! minisignInstalled())
        GTEST_SKIP() << "minisign is not installed (scripts/setup.sh installs it): the check with minisign -V was skipped";

    juce::ChildProcess minisign;
    // minisign looks for IMAGE.minisig by itself, so this also depends on the name that sign gave
    // its output.
    ASSERT_TRUE (minisign.start (juce::StringArray { "minisign", "-V", "-p", file ("vendor.pub").getFullPathName(), "-m", image.getFullPathName() }));
    // Output is read before waiting, because a child that fills its pipe blocks until somebody
    // reads it. The wait, at most 60 seconds, then lets the process end so that its exit code can
    // be asked for.
    const auto output = minisign.readAllProcessOutput();
    minisign.waitForProcessToFinish (60000);
    EXPECT_EQ (minisign.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("Trusted comment: VEK release 2.1.0")) << output;
}

TEST_F (CliSigning, SignAsksThePasswordOfAnEncryptedKeyAndRefusesAWrongOne)
{
    auto key = MinisignSecretKey::generate();
    // Cheap scrypt limits, which the file carries: the program reads them from it.
    file ("vendor.sec").replaceWithText (*key->toEncryptedText ("right", { 32768, 16 * 1024 * 1024 }));
    file ("vendor.pub").replaceWithText (key->publicKey().toText());

    const auto wrong = runWithInput ({ "sign", path ("firmware.bin"), "-s", path ("vendor.sec") }, "wrong\n");
    EXPECT_EQ (wrong.exitCode, toInt (ExitCode::usageError));
    expectOneSentence (wrong.err);
    EXPECT_NE (wrong.err.find ("password for " + path ("vendor.sec") + " is wrong"), std::string::npos) << wrong.err;
    EXPECT_FALSE (file ("firmware.bin.minisig").exists());

    // The same command without any input: the message has to differ from the one for a wrong
    // password.
    const auto none = run ({ "sign", path ("firmware.bin"), "-s", path ("vendor.sec") });
    EXPECT_EQ (none.exitCode, toInt (ExitCode::usageError));
    EXPECT_NE (none.err.find ("no password came from standard input"), std::string::npos) << none.err;

    // No line break this time: the end of the input ends the password just as "\n" does.
    const auto right = runWithInput ({ "sign", path ("firmware.bin"), "-s", path ("vendor.sec") }, "right");
    EXPECT_EQ (right.exitCode, 0) << right.err;

    // The default trusted comment is minisign's: when, which file, prehashed.
    const auto verified = run ({ "verify", path ("firmware.bin"), "--trusted-key", path ("vendor.pub") });
    EXPECT_EQ (verified.exitCode, 0) << verified.err;
    // The comment in the file separates its parts with tabs, as the next check shows, while verify
    // prints spaces in their place. [0-9]+ stands for the time of signing, which the test cannot
    // know beforehand.
    EXPECT_TRUE (std::regex_search (verified.out, std::regex ("^Signed by timestamp:[0-9]+ file:firmware\\.bin hashed\n"))) << verified.out;
    EXPECT_TRUE (file ("firmware.bin.minisig").loadFileAsString().contains ("\tfile:firmware.bin\thashed\n"));
}

TEST_F (CliSigning, SignRefusesWhatItCannotUse)
{
    makeKeys ("vendor");

    struct Case { const char* name; std::vector<std::string> arguments; ExitCode code; const char* errorContains; };

    // Faults of the image give invalidImage; faults of the key, the comment or the command line
    // give usageError. The public key passed with -s is a file that exists, so its content has to
    // be judged.
    const Case cases[] = {
        { "no key", { "sign", path ("firmware.bin") }, ExitCode::usageError, "needs -s KEY.sec" },
        { "no image", { "sign", path ("missing.bin"), "-s", path ("vendor.sec") }, ExitCode::invalidImage, "it does not exist" },
        { "a folder as image", { "sign", path ("config"), "-s", path ("vendor.sec") }, ExitCode::invalidImage, "it is a folder" },
        { "a public key as secret key", { "sign", path ("firmware.bin"), "-s", path ("vendor.pub") }, ExitCode::usageError, "is not a minisign secret key" },
        { "no key file", { "sign", path ("firmware.bin"), "-s", path ("none.sec") }, ExitCode::usageError, "does not exist" },
        { "a comment of two lines", { "sign", path ("firmware.bin"), "-s", path ("vendor.sec"), "-t", "one\ntwo" }, ExitCode::usageError, "one line" },
    };

    for (auto& test : cases)
    {
        SCOPED_TRACE (test.name);
        const auto result = run (test.arguments);
        EXPECT_EQ (result.exitCode, toInt (test.code));
        EXPECT_EQ (result.out, "");
        expectOneSentence (result.err);
        EXPECT_NE (result.err.find (test.errorContains), std::string::npos) << result.err;
        // No case here signs successfully, so a signature file found now would come from a run
        // that was refused.
        EXPECT_FALSE (file ("firmware.bin.minisig").exists());
    }
}

//==============================================================================
TEST_F (CliSigning, VerifyTellsEachCaseByItsExitCodeAndSentence)
{
    const auto vendor = makeKeys ("vendor");
    makeKeys ("stranger");
    // Kept under another name because each case signs again and overwrites firmware.bin.minisig.
    const auto legacyFile = file ("legacy.minisig");

    struct Case
    {
        const char* name;
        std::function<void()> prepare;   ///< after a fresh, valid signature by the vendor
        bool trustVendor;                ///< --trusted-key vendor.pub
        ExitCode code;
        const char* contains;            ///< in the output for success, in the error otherwise
    };

    const auto signature = file ("firmware.bin.minisig");
    const auto lineReplaced = [signature] (int index, const juce::String& line)
    {
        auto lines = juce::StringArray::fromLines (signature.loadFileAsString());
        lines.set (index, line);
        signature.replaceWithText (lines.joinIntoString ("\n"));
    };

    // "key not trusted" and "signed by another key" reach the same sentence in two ways: the
    // vendor's key is not given, or it is given but the signature is the stranger's. A changed
    // trusted comment is refused although the image's signature still matches, as the comment is
    // signed too.
    const std::vector<Case> cases {
        { "valid", [] {}, true, ExitCode::success, "Signed by VEK release 2.1.0\nkey id:         " },
        { "valid by the user's trusted keys folder", [this] { file ("vendor.pub").copyFileTo (userKeys().getChildFile ("vendor.pub")); },
          false, ExitCode::success, "Signed by VEK release 2.1.0\n" },
        { "not signed", [signature] { signature.deleteFile(); }, true, ExitCode::signatureRefused, "is not signed" },
        { "a header byte changed", [this] { changeByte (30); }, true, ExitCode::signatureRefused, "does not match" },
        { "a payload byte changed", [this] { changeByte (payloadOffset + 7); }, true, ExitCode::signatureRefused, "does not match" },
        { "key not trusted", [] {}, false, ExitCode::signatureRefused, "which is not trusted here" },
        { "signed by another key", [this] { run ({ "sign", path ("firmware.bin"), "-s", path ("stranger.sec"), "-t", "x" }); },
          true, ExitCode::signatureRefused, "which is not trusted here" },
        { "trusted comment changed", [lineReplaced] { lineReplaced (2, "trusted comment: VEK release 9.9.9"); },
          true, ExitCode::signatureRefused, "trusted comment" },
        { "bad base64", [lineReplaced] { lineReplaced (1, "RUT9ueJDw8UuCAvLJukBnCvqlkwwkrfalU3gU1IjAY9Q#"); },
          true, ExitCode::signatureRefused, "is malformed: the signature line is wrong: the line is not valid base64" },
        { "missing lines", [lineReplaced] { lineReplaced (3, ""); }, true, ExitCode::signatureRefused, "is malformed: it has 3 lines instead of 4" },
        { "legacy", [signature, legacyFile] { legacyFile.copyFileTo (signature); }, true, ExitCode::signatureRefused, "legacy signature" },
        { "image missing", [this] { image.deleteFile(); }, true, ExitCode::invalidImage, "cannot be checked: it does not exist" },
    };

    // A legacy signature of the vendor's key: its algorithm bytes "ED" made "Ed".
    {
        ASSERT_EQ (run ({ "sign", path ("firmware.bin"), "-s", path ("vendor.sec"), "-t", "VEK release 2.1.0" }).exitCode, 0);
        auto lines = MinisignText::linesOf (signature.loadFileAsString().toStdString());
        juce::String problem;
        // The 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the Ed25519 signature.
        // Only the second of them changes below, so the key id still names the vendor's key.
        auto bytes = *MinisignText::decodeField (lines[1], 74, problem);
        bytes[1] = 'd';
        lines[1] = MinisignText::encode (bytes.data(), bytes.size());
        legacyFile.replaceWithText (lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" + lines[3] + "\n");
    }

    // Saved before the loop, since some cases change or delete the image.
    juce::MemoryBlock original;
    image.loadFileAsData (original);

    for (auto& test : cases)
    {
        SCOPED_TRACE (test.name);
        // The image goes back first, because the signing below covers whatever the file holds: a
        // byte changed by the last case would otherwise be signed as valid. Emptying the keys
        // folder matters as much: the vendor.pub copied by the second case would make "key not
        // trusted" succeed.
        image.replaceWithData (original.getData(), original.getSize());
        userKeys().deleteRecursively();
        userKeys().createDirectory();
        ASSERT_EQ (run ({ "sign", path ("firmware.bin"), "-s", path ("vendor.sec"), "-t", "VEK release 2.1.0" }).exitCode, 0);
        // Must come after the signing, as several cases alter, replace or remove the signature
        // just made.
        test.prepare();

        std::vector<std::string> arguments { "verify", path ("firmware.bin") };

        if (test.trustVendor)
            arguments.insert (arguments.end(), { "--trusted-key", path ("vendor.pub") });

        const auto result = run (arguments);
        EXPECT_EQ (result.exitCode, toInt (test.code));

        if (test.code == ExitCode::success)
        {
            EXPECT_EQ (result.err, "");
            EXPECT_EQ (result.out.rfind (test.contains, 0), 0u) << result.out;
            EXPECT_NE (result.out.find (vendor.keyId().toString().toStdString()), std::string::npos) << result.out;
        }
        else
        {
            EXPECT_EQ (result.out, "");
            expectOneSentence (result.err);
            EXPECT_NE (result.err.find (test.contains), std::string::npos) << result.err;
        }
    }
}

TEST_F (CliSigning, VerifyReportsKeyFilesItCannotUse)
{
    makeKeys ("vendor");
    ASSERT_EQ (run ({ "sign", path ("firmware.bin"), "-s", path ("vendor.sec"), "-t", "VEK" }).exitCode, 0);

    // A broken file in the folder is named, and the other keys still count.
    userKeys().getChildFile ("broken.pub").replaceWithText ("not a key\n");
    file ("vendor.pub").copyFileTo (userKeys().getChildFile ("vendor.pub"));
    // No --trusted-key here, so the vendor's key can come from the folder only. The run succeeds
    // and still writes a sentence to the error stream, so success has to be read from the exit
    // code, not from an empty error output.
    const auto withBroken = run ({ "verify", path ("firmware.bin") });
    EXPECT_EQ (withBroken.exitCode, 0) << withBroken.err;
    expectOneSentence (withBroken.err);
    EXPECT_NE (withBroken.err.find (userKeys().getChildFile ("broken.pub").getFullPathName().toStdString() + " is not used: it is not a minisign public key"),
               std::string::npos) << withBroken.err;

    // A file given on the command line that cannot be used ends the command.
    const auto missing = run ({ "verify", path ("firmware.bin"), "--trusted-key", path ("nothing.pub") });
    // vendor.pub still lies in the user's folder and would be enough to verify the image. The
    // error shows that a key file named on the command line is not skipped the way a broken one in
    // the folder is.
    EXPECT_EQ (missing.exitCode, toInt (ExitCode::usageError));
    EXPECT_NE (missing.err.find ("the trusted key file " + path ("nothing.pub") + " cannot be used: it does not exist"), std::string::npos) << missing.err;
    EXPECT_EQ (missing.out, "");
}
