// Every file the console program opens by name, probed as a hostile user would: a FIFO nobody
// writes into and a link to /dev/zero in each role that reads, FIFOs, links and device nodes
// where it writes, an output that is its own input, a pack stopped mid-write, and a key pair
// that cannot be written whole. Each run ends with one sentence, at once, and leaves nothing.

#include "cli/CliOutput.h"
#include "cli/CliProcess.h"
#include "station/ExitCode.h"
#include "cli/PrivateMounts.h"
#include "cli/SimulatedFlash.h"
#include "update/ImageFiles.h"

#include "SampleImage.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace
{

using namespace testsupport;

const std::vector<std::string> packFields { "--vendor-id", "0x9527", "--product-id", "0xc157", "--manufacturer", "VEK",
                                            "--product", "Tarvonel", "--version", "2.1.0" };

/// What is put in a role's place: each kind must be refused at once.
enum class Bad { fifo, linkToDevZero };

class CliNamedFiles : public testing::Test
{
public:
    CliNamedFiles()
    {
        image.formatVersion = 2;
        image.payloadSize = 540 * 4;
        folder.write ("firmware.bin", image.build());
        folder.write ("firmware.raw", hidsim::SampleImage::payloadBytes (540 * 8, 3));
        folder.file ("home/.config/device-updater/trusted-keys").createDirectory();
        const auto keygen = runCli ({ "keygen", "-p", path ("key.pub"), "-s", path ("key.sec"), "--without-password" }, environment());
        EXPECT_EQ (keygen.exitCode, 0) << keygen.err;
    }

    std::string path (const juce::String& name) const    { return folder.file (name).getFullPathName().toStdString(); }

    /// No key or policy of the user's but the test's: HOME in the test's folder.
    std::map<std::string, std::string> environment() const
    {
        return { { "HOME", path ("home") }, { "XDG_CONFIG_HOME", path ("home/.config") } };
    }

    /// Puts the bad kind of file at `name`.
    void make (Bad bad, const juce::String& name) const
    {
        const auto file = folder.file (name);
        file.deleteFile();

        if (bad == Bad::fifo)
            EXPECT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0644), 0);
        else
            EXPECT_EQ (::symlink ("/dev/zero", file.getFullPathName().toRawUTF8()), 0);
    }

    /// Every name under the folder, hidden ones and those in subfolders too.
    juce::StringArray names() const
    {
        juce::StringArray all;

        for (auto& entry : folder.file ("x").getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
            all.add (entry.getRelativePathFrom (folder.file ("x").getParentDirectory()));

        all.sort (false);
        return all;
    }

    TempFolder folder;
    hidsim::SampleImage image;
};

bool isFifo (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode);
}

/// Whether the process is there and has not ended (a zombie has ended).
bool isRunning (pid_t pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    const auto state = stat.fromLastOccurrenceOf (")", false, false).trim().substring (0, 1);
    return state.isNotEmpty() && state != "Z" && state != "X";
}

/// How far a process has written into one of its files (the position of the descriptor).
juce::int64 writtenSoFar (pid_t pid, const char* descriptor)
{
    const auto info = juce::File ("/proc/" + juce::String (pid) + "/fdinfo/" + descriptor).loadFileAsString();
    return info.fromFirstOccurrenceOf ("pos:", false, false).trim().getLargeIntValue();
}

std::vector<std::string> with (std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

} // namespace

//==============================================================================
TEST_F (CliNamedFiles, AFifoOrADeviceInEveryRoleThatReadsIsRefusedAtOnce)
{
    struct Role
    {
        const char* name;
        const char* badName;                      ///< the name in the test's folder the bad file takes
        std::function<std::vector<std::string> (const CliNamedFiles&)> arguments;
        ExitCode expected;
        const char* saying;                       ///< in the sentence, besides what the bad file is
        bool oneSentence = true;                  ///< false: a warning line before the result
    };

    const Role roles[] {
        { "IMAGE.minisig", "firmware.bin.minisig",
          [] (const CliNamedFiles& t) { return std::vector<std::string> { "info", t.path ("firmware.bin") }; },
          ExitCode::signatureRefused, "the signature" },
        { "a key in the user's trusted-keys folder", "home/.config/device-updater/trusted-keys/vendor.pub",
          [] (const CliNamedFiles& t) { return std::vector<std::string> { "info", t.path ("firmware.bin") }; },
          ExitCode::success, "is not used", false },
        { "--trusted-key", "given.pub",
          [] (const CliNamedFiles& t) { return std::vector<std::string> { "info", t.path ("firmware.bin"), "--trusted-key", t.path ("given.pub") }; },
          ExitCode::usageError, "the trusted key file" },
        { "sign's image", "bad.bin",
          [] (const CliNamedFiles& t) { return std::vector<std::string> { "sign", t.path ("bad.bin"), "-s", t.path ("key.sec") }; },
          ExitCode::invalidImage, "cannot be signed" },
        { "sign's secret key", "bad.sec",
          [] (const CliNamedFiles& t) { return std::vector<std::string> { "sign", t.path ("firmware.bin"), "-s", t.path ("bad.sec") }; },
          ExitCode::usageError, "the secret key file" },
        { "verify's image", "bad.bin",
          [] (const CliNamedFiles& t) { return std::vector<std::string> { "verify", t.path ("bad.bin") }; },
          ExitCode::invalidImage, "cannot be checked" },
        { "pack's raw firmware", "bad.raw",
          [] (const CliNamedFiles& t) { return with ({ "pack", t.path ("bad.raw"), "-o", t.path ("new.bin") }, packFields); },
          ExitCode::packRefused, "give the path of the raw firmware file" },
        { "--notes-en", "bad.txt",
          [] (const CliNamedFiles& t) { return with ({ "pack", t.path ("firmware.raw"), "-o", t.path ("new.bin"), "--notes-en", t.path ("bad.txt") }, packFields); },
          ExitCode::packRefused, "give the path of the notes file" },
        { "--notes-zh-cn", "bad.txt",
          [] (const CliNamedFiles& t) { return with ({ "pack", t.path ("firmware.raw"), "-o", t.path ("new.bin"), "--notes-zh-cn", t.path ("bad.txt") }, packFields); },
          ExitCode::packRefused, "give the path of the notes file" },
        { "--notes-zh-tw", "bad.txt",
          [] (const CliNamedFiles& t) { return with ({ "pack", t.path ("firmware.raw"), "-o", t.path ("new.bin"), "--notes-zh-tw", t.path ("bad.txt") }, packFields); },
          ExitCode::packRefused, "give the path of the notes file" },
        { "station's --log", "log.csv",
          [] (const CliNamedFiles& t) { return std::vector<std::string> { "station", t.path ("firmware.bin"), "--log", t.path ("log.csv") }; },
          ExitCode::usageError, "the log cannot be kept" },
    };

    for (auto bad : { Bad::fifo, Bad::linkToDevZero })
    {
        for (auto& role : roles)
        {
            const auto kind = bad == Bad::fifo ? "it is a FIFO (named pipe), not a file" : "it is a character device, not a file";
            SCOPED_TRACE (std::string (role.name) + (bad == Bad::fifo ? ", a FIFO" : ", a link to /dev/zero"));
            make (bad, role.badName);
            const auto before = names();

            const auto run = runCli (role.arguments (*this), environment());

            EXPECT_EQ (run.exitCode, toInt (role.expected)) << run.err;
            EXPECT_NE (run.err.find (role.saying), std::string::npos) << run.err;
            EXPECT_NE (run.err.find (kind), std::string::npos) << run.err;

            if (role.oneSentence)
                expectOneSentence (run.err);

            EXPECT_EQ (names(), before) << "nothing made, nothing left";
            folder.file (role.badName).deleteFile();
        }
    }
}

//==============================================================================
TEST_F (CliNamedFiles, OutputReplacesOnlyARegularFileAndNeverItsOwnInput)
{
    ASSERT_EQ (::mkfifo (folder.file ("fifo.bin").getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_EQ (::symlink ("/dev/null", folder.file ("null.bin").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::mkfifo (folder.file ("firmware.bin.minisig").getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_EQ (::mkfifo (folder.file ("fifo.pub").getFullPathName().toRawUTF8(), 0644), 0);
    folder.file ("notes.txt").replaceWithText ("Fixes.\n");

    const auto raw = bytesOf (folder.file ("firmware.raw"));
    const auto secret = bytesOf (folder.file ("key.sec"));
    const auto notes = bytesOf (folder.file ("notes.txt"));

    struct Case
    {
        const char* name;
        std::vector<std::string> arguments;
        ExitCode expected;
        const char* saying;
    };

    const Case cases[] {
        { "pack -o a FIFO", with ({ "pack", path ("firmware.raw"), "-o", path ("fifo.bin"), "--force" }, packFields),
          ExitCode::packRefused, "it is a FIFO (named pipe), not a file, which is never replaced" },
        { "pack -o a link to /dev/null", with ({ "pack", path ("firmware.raw"), "-o", path ("null.bin"), "--force" }, packFields),
          ExitCode::packRefused, "it is a symbolic link, which is never replaced" },
        { "pack X -o X", with ({ "pack", path ("firmware.raw"), "-o", path ("firmware.raw"), "--force" }, packFields),
          ExitCode::packRefused, "is one of the files the image is made of" },
        { "pack -o its notes", with ({ "pack", path ("firmware.raw"), "-o", path ("notes.txt"), "--force", "--notes-en", path ("notes.txt") }, packFields),
          ExitCode::packRefused, "is one of the files the image is made of" },
        { "sign onto a FIFO as IMAGE.minisig", { "sign", path ("firmware.bin"), "-s", path ("key.sec") },
          ExitCode::usageError, "it is a FIFO (named pipe), not a file, which is never replaced" },
        { "sign with the secret key as IMAGE.minisig", { "sign", path ("key.sec.bin"), "-s", path ("key.sec.bin.minisig") },
          ExitCode::usageError, "is where the signature would go" },
        { "keygen --force onto a FIFO", { "keygen", "-p", path ("fifo.pub"), "-s", path ("key.sec"), "--without-password", "--force" },
          ExitCode::usageError, "cannot be replaced: it is a FIFO (named pipe), not a file" },
    };

    // An image whose signature file is the secret key (a second name of it).
    folder.write ("key.sec.bin", image.build());
    ASSERT_EQ (::link (folder.file ("key.sec").getFullPathName().toRawUTF8(), folder.file ("key.sec.bin.minisig").getFullPathName().toRawUTF8()), 0);

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = names();
        const auto run = runCli (c.arguments, environment());

        EXPECT_EQ (run.exitCode, toInt (c.expected)) << run.err;
        expectOneSentence (run.err);
        EXPECT_NE (run.err.find (c.saying), std::string::npos) << run.err;
        EXPECT_EQ (names(), before) << "nothing replaced, nothing left";
    }

    EXPECT_TRUE (isFifo (folder.file ("fifo.bin")));
    EXPECT_TRUE (isFifo (folder.file ("firmware.bin.minisig")));
    EXPECT_TRUE (isFifo (folder.file ("fifo.pub")));
    EXPECT_TRUE (folder.file ("null.bin").isSymbolicLink());
    struct stat null {};
    ASSERT_EQ (::stat ("/dev/null", &null), 0);
    EXPECT_TRUE (S_ISCHR (null.st_mode));
    EXPECT_EQ (bytesOf (folder.file ("firmware.raw")), raw);
    EXPECT_EQ (bytesOf (folder.file ("key.sec")), secret);
    EXPECT_EQ (bytesOf (folder.file ("notes.txt")), notes);
}

TEST_F (CliNamedFiles, PackNeverReplacesADeviceNodeEvenAsRoot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make a device node (and only root could replace one); the FIFO and link rows cover others";

    // A private node like /dev/null (char 1,3) in the test's folder: the system's /dev/null is never at stake.
    const auto node = folder.file ("null");
    ASSERT_EQ (::mknod (node.getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev (1, 3)), 0);

    const auto run = runCli (with ({ "pack", path ("firmware.raw"), "-o", node.getFullPathName().toStdString(), "--force" }, packFields));
    EXPECT_EQ (run.exitCode, toInt (ExitCode::packRefused)) << run.err;
    expectOneSentence (run.err);
    EXPECT_NE (run.err.find ("it is a character device, not a file, which is never replaced"), std::string::npos) << run.err;

    struct stat info {};
    ASSERT_EQ (::lstat (node.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISCHR (info.st_mode));
}

//==============================================================================
TEST_F (CliNamedFiles, APackStoppedMidWriteLeavesNothing)
{
    // A large raw firmware (a sparse file: no disk for the input) makes the copy take a while;
    // the signal is sent once the new image is seen open in the program.
    const auto raw = folder.file ("large.raw");
    ASSERT_TRUE (raw.create());
    ASSERT_EQ (::truncate (raw.getFullPathName().toRawUTF8(), 540 * 200000), 0);
    const auto before = names();

    CliProcess child (with ({ "pack", raw.getFullPathName().toStdString(), "-o", path ("large.bin") }, packFields), environment());
    ASSERT_TRUE (child.started());

    // The image being written: a descriptor of the program on a file of the test's folder other
    // than the raw firmware, with part of the image written into it (whether a name shows it or not).
    const auto fdFolder = "/proc/" + std::to_string (child.processId()) + "/fd";
    const auto folderPath = folder.file ("x").getParentDirectory().getFullPathName().toStdString();
    bool seen = false;

    while (! seen && isRunning (child.processId()))
    {
        auto* dir = ::opendir (fdFolder.c_str());

        if (dir == nullptr)
            break;

        while (auto* entry = ::readdir (dir))
        {
            char target[4096] {};
            const auto length = ::readlink ((fdFolder + "/" + entry->d_name).c_str(), target, sizeof (target) - 1);
            const std::string link (target, length > 0 ? static_cast<size_t> (length) : 0);

            if (link.rfind (folderPath + "/", 0) == 0 && link != raw.getFullPathName().toStdString())
                seen = writtenSoFar (child.processId(), entry->d_name) >= (1 << 20);   // a piece of the payload is in
        }

        ::closedir (dir);
    }

    if (! seen)
    {
        EXPECT_EQ (child.waitForExit(), 0) << child.standardError();
        GTEST_SKIP() << "pack finished before its image could be seen being written";
    }

    ::kill (child.processId(), SIGTERM);
    EXPECT_EQ (child.waitForExit(), 128 + SIGTERM);
    EXPECT_EQ (names(), before) << "no image, and no hidden partial file";
}

//==============================================================================
TEST_F (CliNamedFiles, KeygenForceReplacesAPairOnlyWithAWholeNewOne)
{
    const auto oldSecret = bytesOf (folder.file ("key.sec"));
    const auto oldPublic = bytesOf (folder.file ("key.pub"));

    // The public key cannot be written (its folder does not exist): the old secret key stays.
    const auto refused = runCli ({ "keygen", "-p", path ("missing/key.pub"), "-s", path ("key.sec"), "--without-password", "--force" },
                                 environment());
    EXPECT_EQ (refused.exitCode, toInt (ExitCode::usageError)) << refused.err;
    expectOneSentence (refused.err);
    EXPECT_NE (refused.err.find ("the public key cannot be written"), std::string::npos) << refused.err;
    EXPECT_NE (refused.err.find ("an existing key pair was left as it was"), std::string::npos) << refused.err;
    EXPECT_EQ (bytesOf (folder.file ("key.sec")), oldSecret);
    EXPECT_FALSE (folder.file ("missing").exists());

    // With both names writable the pair is replaced, both files new and belonging together.
    const auto replaced = runCli ({ "keygen", "-p", path ("key.pub"), "-s", path ("key.sec"), "--without-password", "--force" },
                                  environment());
    ASSERT_EQ (replaced.exitCode, 0) << replaced.err;
    EXPECT_NE (bytesOf (folder.file ("key.sec")), oldSecret);
    EXPECT_NE (bytesOf (folder.file ("key.pub")), oldPublic);

    const auto signedNow = runCli ({ "sign", path ("firmware.bin"), "-s", path ("key.sec") }, environment());
    ASSERT_EQ (signedNow.exitCode, 0) << signedNow.err;
    const auto verified = runCli ({ "verify", path ("firmware.bin"), "--trusted-key", path ("key.pub") }, environment());
    EXPECT_EQ (verified.exitCode, 0) << verified.err;
}

TEST_F (CliNamedFiles, TextOptionsThatAreNotUtf8AreRefused)
{
    struct Case { const char* option; std::string value; };

    const Case cases[] {
        { "--manufacturer", "V\xCF" },          // a lead byte without its continuation: read as U+000F before
        { "--product", "Tarvonel \xFF" },
        { "--version", "2.1.\xC0\xB0" },        // an overlong '0'
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.option);
        auto arguments = with ({ "pack", path ("firmware.raw"), "-o", path ("new.bin") }, packFields);
        arguments.insert (arguments.end(), { c.option, c.value });
        const auto run = runCli (arguments, environment());

        EXPECT_EQ (run.exitCode, toInt (ExitCode::usageError)) << run.err;
        expectOneSentence (run.err);
        EXPECT_NE (run.err.find ("the value of '" + std::string (c.option) + "' is not UTF-8 text"), std::string::npos) << run.err;
        EXPECT_FALSE (folder.file ("new.bin").exists());
    }
}

TEST_F (CliNamedFiles, APackOnAFullDiskLeavesNothing)
{
    if (! canMakePrivateMounts())
        GTEST_SKIP() << "no /usr/bin/unshare: no small file system can be given to the program";

    // A file system of 256 KiB at the test's folder "small" for the program alone; after the
    // program the script lists what is left there (its names after a line "left:").
    folder.file ("small").createDirectory();
    folder.write ("large.raw", hidsim::SampleImage::payloadBytes (540 * 1000, 5));
    const auto script = "mount -t tmpfs -o size=256k tmpfs \"$DU_TEST_SMALL\" 2>/dev/null || exit 97\n"
                        "\"$@\"; status=$?\necho left:; ls -A \"$DU_TEST_SMALL\"\nexit $status\n";
    auto environment = this->environment();
    environment["DU_TEST_SMALL"] = path ("small");

    const auto run = runCli (with ({ "pack", path ("large.raw"), "-o", path ("small/image.bin") }, packFields),
                             environment, privateMountLauncher (script));

    if (run.exitCode == noPrivateMounts)
        GTEST_SKIP() << "no private mount namespace here: " << run.err;

    EXPECT_EQ (run.exitCode, toInt (ExitCode::packRefused)) << run.err;
    expectOneSentence (run.err);
    EXPECT_NE (run.err.find ("No space left on device"), std::string::npos) << run.err;
    EXPECT_EQ (run.out, "left:\n") << "no image and no partial file on the full file system";
}
