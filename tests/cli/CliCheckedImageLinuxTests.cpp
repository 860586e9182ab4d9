// The console program writes the image it checked, from the one read of it: a file rewritten
// while it is written changes nothing that reaches a device, every unit of `flash --all` and
// `station` shares the one check made with the options given, and a FIFO given as the image
// is refused at once, never waited on.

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

#include <csignal>
#include <thread>

#include <sys/stat.h>

namespace
{

using namespace testsupport;

class CliCheckedImage : public testing::Test
{
protected:
    CliCheckedImage()
    {
        image.formatVersion = 2;
        image.version = "2.1.0";
        image.payloadSize = 540 * 40;
        image.seed = 9;
        keyFile.replaceWithText (juce::String::fromUTF8 (secret.publicKey().toText().c_str()));
    }

    /// Writes the image and its signature by the vendor's key; the image's path.
    juce::String writeSignedImage()
    {
        const auto bytes = image.build();
        const auto path = folder.write ("firmware.bin", bytes);
        const auto signature = MinisignSignature::create (secret, Blake2b512::of (bytes.data(), bytes.size()), "vendor build 3");
        juce::File (path + ".minisig").replaceWithText (juce::String::fromUTF8 (signature.toText().c_str()));
        return path;
    }

    /// A device at `path` that reports 1.0.0, 2.1.0 once written, with a received file of its own.
    juce::String device (const juce::String& path, const juce::String& more = {}) const
    {
        return deviceSection (image, path, "updated_version = 2.1.0\nserial = SN-" + path.fromLastOccurrenceOf (":", false, false)
                                             + "\nreceived = " + received (path).getFullPathName() + "\n" + more);
    }

    juce::File received (const juce::String& path) const
    {
        return folder.file (path.fromLastOccurrenceOf (":", false, false) + ".received");
    }

    /// No trusted keys but --trusted-key, and no policy of the user's.
    std::map<std::string, std::string> environment() const
    {
        auto env = preloadedDevices (config);
        env["HOME"] = folder.file ("home").getFullPathName().toStdString();
        env["XDG_CONFIG_HOME"] = folder.file ("home/.config").getFullPathName().toStdString();
        return env;
    }

    std::vector<std::string> trustOptions() const
    {
        return { "--trusted-key", keyFile.getFullPathName().toStdString(), "--require-signature" };
    }

    TempFolder folder;
    hidsim::SampleImage image;
    MinisignSecretKey secret = *MinisignSecretKey::generate();
    juce::File keyFile = folder.file ("vendor.pub");
    juce::File config = folder.file ("devices.conf");
};

} // namespace

// A signed image, signatures required: while its blocks go out, the file is overwritten in
// place with unsigned bytes and then cut short. The device gets exactly the signed bytes.
TEST_F (CliCheckedImage, AFileRewrittenDuringTheTransferChangesNothingThatIsSent)
{
    const auto path = writeSignedImage();
    config.replaceWithText (device ("sim:a", "report_period_us = 2000\n"));   // 360 reports, about 0.7 s

    std::vector<std::string> arguments { "flash", path.toStdString(), "--json" };
    const auto trust = trustOptions();
    arguments.insert (arguments.end(), trust.begin(), trust.end());
    CliProcess child (arguments, environment());
    ASSERT_TRUE (child.started());

    // Once the first block has reached the device, other bytes take the payload's place.
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    while (received ("sim:a").getSize() < (juce::int64) (recordSize * 10) && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));

    ASSERT_GE (received ("sim:a").getSize(), (juce::int64) (recordSize * 10));
    auto unsigned_ = image.build();

    for (auto at = image.payloadOffset(); at < unsigned_.size(); ++at)
        unsigned_[at] ^= 0x5A;

    unsigned_.resize (unsigned_.size() - 1000);
    folder.write ("firmware.bin", unsigned_);

    EXPECT_EQ (child.waitForExit(), 0) << child.standardError();
    EXPECT_EQ (dataRecordsOf (bytesOf (received ("sim:a"))), expectedRecords (image));
}

// `--trusted-key` counts for every unit: each one is written from the one check.
TEST_F (CliCheckedImage, FlashAllWithATrustedKeyWritesEveryUnit)
{
    const auto path = writeSignedImage();
    config.replaceWithText (device ("sim:a") + device ("sim:b") + device ("sim:c"));

    std::vector<std::string> arguments { "flash", path.toStdString(), "--all" };
    const auto trust = trustOptions();
    arguments.insert (arguments.end(), trust.begin(), trust.end());
    const auto run = runCli (arguments, environment());

    EXPECT_EQ (run.exitCode, 0) << run.err;

    for (auto* unit : { "sim:a", "sim:b", "sim:c" })
        EXPECT_EQ (dataRecordsOf (bytesOf (received (unit))), expectedRecords (image)) << unit;
}

TEST_F (CliCheckedImage, AStationWithATrustedKeyWritesEveryUnit)
{
    const auto path = writeSignedImage();
    config.replaceWithText (device ("sim:a") + device ("sim:b"));

    std::vector<std::string> arguments { "station", path.toStdString() };
    const auto trust = trustOptions();
    arguments.insert (arguments.end(), trust.begin(), trust.end());
    CliProcess child (arguments, environment());
    ASSERT_TRUE (child.started());

    int successes = 0;

    for (auto line = child.readLine(); line; line = child.readLine())
    {
        EXPECT_FALSE (juce::String (*line).startsWith ("signature_refused")) << *line;

        if (juce::String (*line).startsWith ("success ") && ++successes == 2)
            break;
    }

    ::kill (child.processId(), SIGINT);
    EXPECT_EQ (child.waitForExit(), 0) << child.standardOutput() << child.standardError();
    EXPECT_EQ (successes, 2) << child.standardOutput();

    for (auto* unit : { "sim:a", "sim:b" })
        EXPECT_EQ (dataRecordsOf (bytesOf (received (unit))), expectedRecords (image)) << unit;
}

// A FIFO has no writer: opening it to read would wait for one for ever.
TEST_F (CliCheckedImage, AFifoGivenAsTheImageIsRefusedAtOnce)
{
    const auto fifo = folder.file ("firmware.bin").getFullPathName();
    ASSERT_EQ (::mkfifo (fifo.toRawUTF8(), 0600), 0);
    config.replaceWithText (device ("sim:a"));

    for (const auto& command : { std::vector<std::string> { "info", fifo.toStdString() },
                                 std::vector<std::string> { "flash", fifo.toStdString() },
                                 std::vector<std::string> { "flash", fifo.toStdString(), "--all" },
                                 std::vector<std::string> { "station", fifo.toStdString() } })
    {
        SCOPED_TRACE (command[0] + " " + (command.size() > 2 ? command[2] : std::string()));
        const auto run = runCli (command, environment());
        EXPECT_EQ (run.exitCode, toInt (ExitCode::invalidImage)) << run.err;
        expectOneSentence (run.err);
        EXPECT_NE (run.err.find ("is not a regular file"), std::string::npos) << run.err;
        EXPECT_TRUE (bytesOf (received ("sim:a")).empty());
    }
}
