// `flash` over the real hidapi-hidraw and libudev: the console program runs as a child
// process inside this test's emulated system (it inherits the umockdev preload and testbed).

#include "MockdevTestbed.h"
#include "SampleImage.h"
#include "cli/CliOutput.h"
#include "cli/CliProcess.h"
#include "station/ExitCode.h"
#include "update/ImageFiles.h"

#include <gtest/gtest.h>

#include <future>
#include <sys/stat.h>
#include <umockdev.h>
#include <unistd.h>

namespace
{

using namespace testsupport;
using Bytes = std::vector<std::uint8_t>;

/// The image's reports as the node receives them: per whole block nine 65-byte reports.
Bytes expectedReports (const hidsim::SampleImage& image)
{
    const auto payload = hidsim::SampleImage::payloadBytes (image.payloadSize, image.seed);
    Bytes expected;

    // The whole-number division comes first and drops an unfinished block: 4337 payload bytes hold
    // 8 blocks of 540, which makes 72 reports and leaves 17 bytes out.
    for (std::size_t r = 0; r < payload.size() / 540 * 9; ++r)
    {
        // The third byte is the report's place in its block, 0 to 8. These 5 bytes and the 60
        // payload bytes after them make up the 65 of one report.
        const Bytes header { 0x00, 0x01, static_cast<std::uint8_t> (r % 9), 0x00, 0x00 };
        expected.insert (expected.end(), header.begin(), header.end());
        expected.insert (expected.end(), payload.begin() + static_cast<long> (r * 60), payload.begin() + static_cast<long> (r * 60 + 60));
    }

    return expected;
}

// Gives each test an emulated system without a device and a firmware image on disk that matches
// the device the test may add. Tests plug the device in themselves, because some need the program
// to start first.
class CliMockdev : public testing::Test
{
protected:
    CliMockdev()
    {
        // The image takes its ids and names from the device description, so both sides agree
        // without repeating the values.
        image.formatVersion = 0;
        image.vendorId = device.vendorId;
        image.productId = device.productId;
        image.manufacturer = *device.manufacturer;
        image.product = *device.product;
        // Eight whole blocks and 17 bytes more, so that the unfinished block is exercised too.
        image.payloadSize = 540 * 8 + 17;
        image.seed = 5;
        imagePath = folder.write ("firmware.bin", image.build());
    }

    // Declared first and so destroyed last, after the temporary folder.
    MockdevTestbed testbed;
    MockdevTestbed::HidrawDevice device;
    hidsim::SampleImage image;
    TempFolder folder;
    juce::String imagePath;
};

} // namespace

TEST_F (CliMockdev, FlashWritesTheHidrawNodeByteForByte)
{
    ASSERT_TRUE (testbed.isMocked());
    const auto node = testbed.addHidraw (device).node;
    const auto fd = testbed.deviceFd (node);
    ASSERT_GE (fd, 0);

    const auto expected = expectedReports (image);
    // The collector runs on its own thread and starts before the child, so the reports are taken
    // up while this thread waits for the child to exit. It refers to the local expected bytes,
    // which must outlive it.
    auto received = std::async (std::launch::async, [&] { return MockdevTestbed::collectWritten (fd, expected.size(), childTimeLimit); });

    CliProcess child ({ "flash", imagePath.toStdString() });
    const auto exitCode = child.waitForExit();

    EXPECT_EQ (exitCode, 0) << child.standardError();
    EXPECT_EQ (received.get(), expected);
    EXPECT_EQ (linesOf (child.standardOutput()).front(),
               "device    1234:abcd  " + node + "  port 1-1  ProbeCorp  ProbeWidget  serial SN-0001  release 0100");
}

TEST_F (CliMockdev, WaitEndsWhenTheDeviceIsPluggedInOrAfterItsSeconds)
{
    ASSERT_TRUE (testbed.isMocked());

    // No device has been added yet, so the wait of one second runs out.
    const auto timedOut = runCli ({ "flash", imagePath.toStdString(), "--wait=1" });
    EXPECT_EQ (timedOut.exitCode, toInt (ExitCode::noDevice)) << timedOut.err;
    expectOneSentence (timedOut.err);

    CliProcess child ({ "flash", imagePath.toStdString(), "--wait", "--json" });
    // Reading this line holds the test until the program says it is waiting; adding the node
    // earlier could let it find the device without any waiting.
    const auto waiting = child.readLine();
    ASSERT_TRUE (waiting.has_value()) << child.standardError();
    EXPECT_NE (waiting->find ("\"event\":\"waiting\""), std::string::npos) << *waiting;

    // The uevent of the new node reaches the waiting program's udev monitor.
    const auto node = testbed.addHidraw (device).node;
    const auto fd = testbed.deviceFd (node);
    ASSERT_GE (fd, 0);
    const auto expected = expectedReports (image);
    EXPECT_EQ (MockdevTestbed::collectWritten (fd, expected.size(), childTimeLimit), expected);

    EXPECT_EQ (child.waitForExit(), 0) << child.standardError();
    // The first record was already read above; the last one carries the outcome and the node.
    const auto records = recordsOf (child.standardOutput());
    ASSERT_FALSE (records.empty());
    EXPECT_EQ (records.back()["result"].toString(), "success");
    EXPECT_EQ (records.back()["device"].toString(), juce::String (node));
}

TEST_F (CliMockdev, ANodeClosedToTheUserEndsWithSixNamingTheNodeItsGroupsAndTheFix)
{
    ASSERT_TRUE (testbed.isMocked());
    const auto node = testbed.addHidraw (device).node;
    const auto fd = testbed.deviceFd (node);
    ASSERT_GE (fd, 0);

    // The node belongs to root with mode 0600, as without the udev rule. Root may open
    // anything, so as root the program runs as "nobody", which must be able to read the
    // emulated /sys and /dev; another user takes away its own rights to the node.
    const juce::File root (umockdev_testbed_get_root_dir (testbed.get()));
    // The leading slash is cut off because getChildFile treats an absolute path as complete and
    // would leave the emulated root.
    const auto nodeFile = root.getChildFile (juce::String (node).substring (1));
    const bool asRoot = ::geteuid() == 0;
    std::vector<std::string> launcher;

    if (asRoot)
    {
        ASSERT_EQ (::chmod (root.getFullPathName().toRawUTF8(), 0755), 0);
        ASSERT_EQ (::chmod (nodeFile.getFullPathName().toRawUTF8(), 0600), 0);
        // The temporary folder is opened as well, or the program could not reach the firmware
        // image after giving up root.
        ASSERT_EQ (::chmod (folder.file ("").getFullPathName().toRawUTF8(), 0755), 0);
        launcher = { "/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups" };

        if (! juce::File (launcher[0]).existsAsFile())
            GTEST_SKIP() << "running as root without setpriv to drop the rights: the refusal cannot be shown";
    }
    else
    {
        // With no mode bits left, even the owner is refused.
        ASSERT_EQ (::chmod (nodeFile.getFullPathName().toRawUTF8(), 0), 0);
    }

    const auto run = runCli ({ "flash", imagePath.toStdString() }, {}, launcher);
    EXPECT_EQ (run.exitCode, toInt (ExitCode::cannotOpenDevice)) << run.err;
    expectOneSentence (run.err);

    for (const auto* part : { node.c_str(), "(1234:abcd; your groups: ", "sudo udevadm control --reload" })
        EXPECT_NE (run.err.find (part), std::string::npos) << part << " is not in: " << run.err;

    if (asRoot)
    {
        // Follows from the launcher: the extra groups are cleared, which leaves group 65534, named
        // nogroup here.
        EXPECT_NE (run.err.find ("your groups: nogroup)"), std::string::npos) << run.err;
    }

    // Asks for a single byte within one second; an empty result shows that the refused run sent
    // nothing to the node.
    EXPECT_TRUE (MockdevTestbed::collectWritten (fd, 1, std::chrono::seconds (1)).empty()) << "something was written";
}

TEST_F (CliMockdev, WatchWhoseReaderHasGoneEndsByItselfAtTheNextChange)
{
    ASSERT_TRUE (testbed.isMocked());

    MockdevTestbed::HidrawDevice known = device;
    known.vendorId = 0x9527;
    known.productId = 0xC157;
    const auto first = testbed.addHidraw (known).node;

    CliProcess watch ({ "watch", "--json" });
    ASSERT_TRUE (watch.started());

    // Waiting for the first line makes sure the program is up and has reported the known device
    // before its output is closed.
    const auto present = watch.readLine();
    ASSERT_TRUE (present.has_value()) << watch.standardError();
    EXPECT_NE (present->find ("\"event\":\"present\""), std::string::npos) << *present;
    EXPECT_NE (present->find (first), std::string::npos) << *present;

    // As `watch | head -1` once head has its line: the arrival's line finds no reader.
    watch.closeStandardOutput();
    // A different serial number sets the second device apart from the first, and its arrival makes
    // the program write again.
    known.serial = "SN-0002";
    ASSERT_FALSE (testbed.addHidraw (known).node.empty());

    // A process killed by a signal is reported as 128 plus its number, and SIGPIPE is 13. Exit
    // code 0 means the program noticed the closed output and ended normally.
    EXPECT_EQ (watch.waitForExit(), 0) << "141 is SIGPIPE; stderr: " << watch.standardError();
}
