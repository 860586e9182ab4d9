// The system's signature policy as the console program meets it, with a system folder of the
// test's own: the program runs in a private mount namespace where the test's folder is
// /etc/device-updater (an overlay over /etc takes the new mount point; the real /etc is never
// changed). A requirement of the system is met only by the system's keys, and a policy file
// that cannot be read as one refuses unsigned images, at once, saying why.

#include "cli/CliOutput.h"
#include "cli/CliProcess.h"
#include "station/ExitCode.h"
#include "cli/PrivateMounts.h"
#include "cli/SimulatedFlash.h"
#include "trust/Blake2b512.h"
#include "trust/MinisignSecretKey.h"
#include "trust/MinisignSignature.h"
#include "update/ImageFiles.h"

#include "SampleImage.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using namespace testsupport;

/// Makes the test's folder the system's /etc/device-updater for the program it then starts (97:
/// noPrivateMounts).
const char* const systemFolderScript =
    "mount -t overlay overlay -o \"lowerdir=/etc,upperdir=$DU_TEST_ETC/upper,workdir=$DU_TEST_ETC/work\" /etc 2>/dev/null || exit 97\n"
    "mkdir -p /etc/device-updater && mount --bind \"$DU_TEST_ETC/device-updater\" /etc/device-updater || exit 97\n"
    "exec \"$@\"\n";

// A fresh key is generated with the object, so the three pairs of a fixture are unrelated signers:
// a signature made by one does not verify with the public key of another.
struct KeyPair
{
    MinisignSecretKey secret = *MinisignSecretKey::generate();

    // The parent folder is created first, so a key can go into a folder that does not exist yet.
    void putPublicInto (const juce::File& file) const
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText (juce::String::fromUTF8 (secret.publicKey().toText().c_str()));
    }

    // The signature covers the BLAKE2b-512 digest of the bytes, not the bytes themselves, so the
    // caller must pass exactly what is written to the image file. The result is the text of a
    // .minisig file.
    std::string signatureOf (const Bytes& bytes) const
    {
        return MinisignSignature::create (secret, Blake2b512::of (bytes.data(), bytes.size()), "build 42").toText();
    }
};

// One temporary folder holds both sides of the question: etc/ stands for the system's folder and
// home/ for the user's. A test writes a policy and a signature there, calls run, and then reads
// what the simulated device received.
class CliSystemPolicy : public testing::Test
{
public:
    // Three keys go to three places: the system's folder, the user's folder, and a plain file that
    // counts only when an option names it. The place is what sets the signers apart; the keys are
    // made alike.
    CliSystemPolicy()
    {
        // The image is described before deviceSection takes it, because the simulated device is
        // configured from these values. The payload is 540 * 4 = 2160 bytes.
        image.formatVersion = 2;
        image.payloadSize = 540 * 4;
        image.seed = 9;
        config.replaceWithText (deviceSection (image, "sim:policy"));

        // The overlay mount needs upper and work to exist already and to lie on one file system,
        // which a common parent gives them. The device-updater folder is the source of the bind
        // mount.
        for (auto* name : { "etc/upper", "etc/work", "etc/device-updater/trusted-keys", "home/.config/device-updater/trusted-keys" })
            folder.file (name).createDirectory();

        administrator.putPublicInto (folder.file ("etc/device-updater/trusted-keys/vendor.pub"));
        user.putPublicInto (folder.file ("home/.config/device-updater/trusted-keys/mine.pub"));
        given.putPublicInto (folder.file ("given.pub"));
    }

    // HOME and XDG_CONFIG_HOME both point into the test's folder, so keys of the person running
    // the tests cannot change a result. DU_TEST_ETC is what the mount script reads.
    std::map<std::string, std::string> environment() const
    {
        auto env = preloadedDevices (config);
        env["HIDSIM_RECEIVED"] = received.getFullPathName().toStdString();
        env["HOME"] = folder.file ("home").getFullPathName().toStdString();
        env["XDG_CONFIG_HOME"] = folder.file ("home/.config").getFullPathName().toStdString();
        env["DU_TEST_ETC"] = folder.file ("etc").getFullPathName().toStdString();
        return env;
    }

    // The script ends in exec "$@", so the exit code is the program's own, unless a mount failed
    // and the script left with 97 before that. The mounts are made anew for each run.
    CliRun run (const std::vector<std::string>& arguments) const
    {
        return runCli (arguments, environment(), privateMountLauncher (systemFolderScript));
    }

    // This is the path outside the namespace. The bind mount shows the same file to the program as
    // /etc/device-updater/policy.
    juce::File policy() const    { return folder.file ("etc/device-updater/policy"); }

    // Declared before config and received, whose initialisers call it: members are initialised in
    // the order of their declaration.
    TempFolder folder;
    hidsim::SampleImage image;
    juce::File config = folder.file ("devices.conf");
    juce::File received = folder.file ("received.bin");
    KeyPair administrator, user, given;
};

} // namespace

TEST_F (CliSystemPolicy, ARequirementOfTheSystemIsMetOnlyByTheSystemsKeys)
{
    if (! canMakePrivateMounts())
        GTEST_SKIP() << "no /usr/bin/unshare: the program cannot be given a system folder of the test's";

    // unshare can be installed where the kernel or a container still refuses the namespace or the
    // overlay. A trial run that touches no image finds that out, and a nonzero exit skips the test
    // instead of failing it.
    if (const auto probe = run ({ "--version" }); probe.exitCode == noPrivateMounts || probe.exitCode != 0)
        GTEST_SKIP() << "no private mount namespace with an overlay here (exit " << probe.exitCode << "): " << probe.err;

    const auto bytes = image.build();
    // The last five values put something at the policy's path that cannot be read as a policy.
    enum class Policy { none, required, linkToDevZero, fifo, zeros, garbage, tooLarge };
    enum class Signer { nobody, administrator, user, given };

    // The two texts matter for refusals alone. An empty before means that stderr must be a single
    // sentence.
    struct Case
    {
        const char* name;
        Policy policy;
        Signer signer;
        std::vector<std::string> options;
        ExitCode expected;
        const char* saying;      ///< in the last line of stderr
        const char* before = ""; ///< in a line before it
    };

    const std::vector<std::string> givenKey { "--trusted-key", folder.file ("given.pub").getFullPathName().toStdString() };

    // The rows work by contrast. The user's key passes with --require-signature when there is no
    // policy, and is refused once the system requires signatures. An unsigned image passes without
    // a policy, so its refusal in the last five rows comes from the unreadable file.
    const Case cases[] {
        { "required, the system's key",           Policy::required, Signer::administrator, {}, ExitCode::success, "" },
        { "required, a key of the user's folder",  Policy::required, Signer::user, {}, ExitCode::signatureRefused,
                                                   "the system's signature policy accepts only keys from there" },
        { "required, a --trusted-key",             Policy::required, Signer::given, givenKey, ExitCode::signatureRefused,
                                                   "the system's signature policy accepts only keys from there", "is not used" },
        { "required, --require-signature and the user's key", Policy::required, Signer::user, { "--require-signature" },
                                                   ExitCode::signatureRefused, "accepts only keys from there" },
        { "required, unsigned",                    Policy::required, Signer::nobody, {}, ExitCode::signatureRefused, "is not signed" },
        { "no policy, the user asks, the user's key", Policy::none, Signer::user, { "--require-signature" }, ExitCode::success, "" },
        { "no policy, the user asks, a --trusted-key", Policy::none, Signer::given, { "--require-signature", givenKey[0], givenKey[1] },
                                                   ExitCode::success, "" },
        { "no policy, unsigned",                   Policy::none, Signer::nobody, {}, ExitCode::success, "" },
        { "a policy linked to /dev/zero, unsigned", Policy::linkToDevZero, Signer::nobody, {}, ExitCode::signatureRefused,
                                                   "is not signed", "it is a character device, not a file" },
        { "a FIFO as the policy, unsigned",        Policy::fifo, Signer::nobody, {}, ExitCode::signatureRefused,
                                                   "is not signed", "it is a FIFO (named pipe), not a file" },
        { "a policy of zero bytes, unsigned",      Policy::zeros, Signer::nobody, {}, ExitCode::signatureRefused,
                                                   "is not signed", "the file is not text" },
        { "a policy of garbage, unsigned",         Policy::garbage, Signer::nobody, {}, ExitCode::signatureRefused,
                                                   "is not signed", "is not a known setting" },
        { "a policy too large, unsigned",          Policy::tooLarge, Signer::nobody, {}, ExitCode::signatureRefused,
                                                   "is not signed", "larger than 65536 bytes" },
    };

    const auto imagePath = folder.write ("firmware.bin", bytes);
    const auto signatureFile = juce::File (imagePath + ".minisig");

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The policy of the previous case has to go first: symlink and mkfifo fail when the name
        // is taken. For the link to /dev/zero, the link is removed and not the device.
        policy().deleteFile();

        switch (c.policy)
        {
            case Policy::none:          break;
            case Policy::required:      policy().replaceWithText ("# every image signed\nrequire-signature\n"); break;
            // Reading /dev/zero never comes to an end, so the program has to look at the kind of
            // file before it reads to the end.
            case Policy::linkToDevZero: ASSERT_EQ (::symlink ("/dev/zero", policy().getFullPathName().toRawUTF8()), 0); break;
            // A plain open of a FIFO for reading waits for a writer, and here none comes.
            case Policy::fifo:          ASSERT_EQ (::mkfifo (policy().getFullPathName().toRawUTF8(), 0644), 0); break;
            // Written as data with its length, since a text would end at the first zero byte.
            case Policy::zeros:         policy().replaceWithData (std::string (64, '\0').data(), 64); break;
            case Policy::garbage:       policy().replaceWithText ("signatures: yes please\n"); break;
            // 70000 characters exceed the limit of 65536 by 4464. They form one line that starts
            // with #, like the comment in the valid policy, so the size is the reason for the
            // refusal and not the content.
            case Policy::tooLarge:      policy().replaceWithText (juce::String::repeatedString ("#", 70000)); break;
        }

        // A signature left from the previous case would make an unsigned image look signed.
        signatureFile.deleteFile();
        const KeyPair* signer = c.signer == Signer::administrator ? &administrator
                              : c.signer == Signer::user          ? &user
                              : c.signer == Signer::given         ? &given
                                                                  : nullptr;
        if (signer != nullptr)
            signatureFile.replaceWithText (juce::String::fromUTF8 (signer->signatureOf (bytes).c_str()));

        // Bytes left from a successful case would fail the check that a refused image sends
        // nothing.
        received.deleteFile();
        auto arguments = std::vector<std::string> { "flash", imagePath.toStdString(), "--json", "--reinstall" };
        arguments.insert (arguments.end(), c.options.begin(), c.options.end());
        const auto result = run (arguments);

        EXPECT_EQ (result.exitCode, toInt (c.expected)) << result.err;

        if (c.expected == ExitCode::success)
        {
            EXPECT_EQ (dataRecordsOf (bytesOf (received)), expectedRecords (image));
            continue;
        }

        EXPECT_TRUE (bytesOf (received).empty()) << "nothing reaches the device of a refused image";
        const auto lines = linesOf (result.err);
        // Stops here when stderr is empty, because back() on an empty vector is undefined.
        ASSERT_FALSE (lines.empty());
        EXPECT_NE (lines.back().find (c.saying), std::string::npos) << result.err;

        // A case with an earlier message prints more than one line, so the single-sentence check
        // does not apply to it.
        if (std::string (c.before).empty())
            expectOneSentence (result.err);
        else
            EXPECT_NE (result.err.find (c.before), std::string::npos) << result.err;
    }
}
