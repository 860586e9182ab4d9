// HID_Write_Thread over the real hidapi-hidraw: the reports reach an emulated hidraw node.

#include "MockdevTestbed.h"
#include "FreshFolder.h"

#include "update/FirmwareImage.h"
#include "update/HID_Write_Thread.h"

#include "tools/hidsim/SampleImage.h"

#include <gtest/gtest.h>


#include <chrono>
#include <future>
#include <mutex>

namespace
{

using Bytes = std::vector<std::uint8_t>;

// Turns each event into one string, in order of arrival, so that a whole run can be compared as a
// single line. The lock covers calls from another thread than the test's; the test takes it too
// before it reads the list.
struct Recorder final : public HID_Write_Thread::Listener
{
    void handleUpdateEvent (juce::String name, const void* value, int valueSize) override
    {
        const std::lock_guard<std::mutex> g (lock);

        if (name == "progress" && valueSize == static_cast<int> (sizeof (float)))
        {
            float f = 0;
            // The value comes as an untyped pointer that need not be aligned for a float, so it is
            // copied, once its size has been checked.
            std::memcpy (&f, value, sizeof (f));
            name << " " << juce::String (f, 1);
        }

        events.add (name);
    }

    std::mutex lock;
    juce::StringArray events;
};

} // namespace

TEST (WriteThreadMockdev, ReportsReachTheHidrawNodeByteForByte)
{
    MockdevTestbed testbed;
    ASSERT_TRUE (testbed.isMocked());
    const auto node = testbed.addHidraw ({}).node;
    ASSERT_FALSE (node.empty());
    const auto fd = testbed.deviceFd (node);
    ASSERT_GE (fd, 0);

    hidsim::SampleImage s;
    s.formatVersion = 0;
    s.payloadSize = 540 * 8; // 72 reports, more than the node's buffer holds at once
    s.seed = 99;

    const auto folder = testsupport::makeFreshFolder ("du-mockdev-write");
    ASSERT_TRUE (folder.isDirectory());
    const auto bytes = s.build();
    const auto file = folder.getChildFile ("image.bin");
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

    FirmwareImage image;
    ASSERT_TRUE (image.open (file.getFullPathName()));

    Recorder recorder;
    {
        HID_Write_Thread thread (&image);
        thread.addListener (&recorder);
        thread.setDevicePath (juce::String (node));
        thread.setProgressIntervalMs (0);   // every block's progress, to compare the whole sequence

        const std::size_t reportCount = 72;
        // The reader has to run while the thread writes, because the node's buffer cannot hold all
        // the reports at once. It waits for 72 * 65 = 4680 bytes: 5 of header and 60 of payload
        // for each report.
        auto received = std::async (std::launch::async, [fd, reportCount]
        {
            return MockdevTestbed::collectWritten (fd, reportCount * 65, std::chrono::seconds (60));
        });

        thread.startUpdate();
        ASSERT_TRUE (thread.waitForThreadToExit (60000));

        const auto got = received.get();
        const auto payload = hidsim::SampleImage::payloadBytes (s.payloadSize, s.seed);
        Bytes expected;

        for (std::size_t r = 0; r < reportCount; ++r)
        {
            // The third byte counts the report within its block of 540 bytes, nine reports of 60,
            // and starts again at 0. Report 10 has 1 there and carries payload bytes 600 to 659.
            const Bytes header { 0x00, 0x01, static_cast<std::uint8_t> (r % 9), 0x00, 0x00 };
            expected.insert (expected.end(), header.begin(), header.end());
            expected.insert (expected.end(), payload.begin() + static_cast<long> (r * 60),
                             payload.begin() + static_cast<long> (r * 60 + 60));
        }

        EXPECT_EQ (got, expected);
    }

    const std::lock_guard<std::mutex> g (recorder.lock);
    // Eight blocks move the progress by 100 / 8 = 12.5 each, after a first 0.0 sent before the
    // writing step is announced.
    EXPECT_EQ (recorder.events.joinIntoString (","),
               "StepUpdateStart,progress 0.0,StepFlashWritting,progress 12.5,progress 25.0,progress 37.5,"
               "progress 50.0,progress 62.5,progress 75.0,progress 87.5,progress 100.0,StepUpdateFinish");

    folder.deleteRecursively();
}
