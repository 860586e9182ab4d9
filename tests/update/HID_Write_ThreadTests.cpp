/*
 * Runs a real update thread against a simulated HID device and checks two records of the run: the
 * reports the device accepted and the events the thread told its listeners. The fixture writes a
 * sample image to a temporary folder, opens it, plugs in the device and runs the thread to its
 * end; the helpers then build the expected reports and events for comparison. Tests that loop over
 * cases call SetUp and TearDown by hand for each case and clear the recorder afterwards, because
 * it outlives the case. The listener tests at the end start no thread and call sendUpdateEvent
 * directly.
 */
#include "update/FirmwareImage.h"
#include "update/HID_Write_Thread.h"
#include "update/ImageFiles.h"

#include <HidSim.h>
#include <SampleImage.h>

#include <gtest/gtest.h>

#include <mutex>

namespace
{

using hidsim::SampleImage;
using Bytes = std::vector<std::uint8_t>;

// The plugged device, the thread and the recorder must all use this one path, or the report counts
// would be read from a different simulated device than the one written to.
const std::string devicePath = "sim:write-thread";

/// One event as a listener saw it; "pause" marks the pause after the second block.
struct Event
{
    juce::String name;
    // Negative means the event carried no value; the values the recorder decodes, percentages and
    // seconds left, are not negative in these tests.
    float value = -1.0f;
    std::size_t reportsSoFar = 0;
    std::int32_t failCause = 0;   ///< the value of "StepUpdateFail" (not compared)

    // Only name and value count, so expected lists need not state report counts. The floats are
    // compared exactly, so an expected percentage must be computed to the same bits as the
    // thread's own.
    bool operator== (const Event& other) const { return name == other.name && value == other.value; }
};

std::ostream& operator<< (std::ostream& os, const Event& e)
{
    os << e.name;
    return e.value >= 0 ? os << " " << e.value : os;
}

Event ev (const char* name, float value = -1.0f) { return { name, value, 0, 0 }; }

/// Records every event with the number of reports the device had accepted at that moment.
class Recorder final : public HID_Write_Thread::Listener
{
public:
    void handleUpdateEvent (juce::String name, const void* value, int valueSize) override
    {
        // The count is taken inside the callback, while the event is being told, so it shows which
        // reports had gone out before it. Reading it after the run would give the final total for
        // all events.
        Event e { name, -1.0f, hidsim::state (devicePath).reports.size(), 0 };

        // The size is checked before the copy, so an event with an unexpected payload keeps its
        // default value and then fails the comparison instead of reading too many bytes.
        if (name == "StepUpdateFail" && valueSize == static_cast<int> (sizeof (std::int32_t)))
            std::memcpy (&e.failCause, value, sizeof (e.failCause));

        if (name == "progress" && valueSize == static_cast<int> (sizeof (float)))
            std::memcpy (&e.value, value, sizeof (float));

        if (name == "StepUpdateWaitToFinish" && valueSize == static_cast<int> (sizeof (std::int32_t)))
        {
            std::int32_t seconds = 0;
            std::memcpy (&seconds, value, sizeof (seconds));
            e.value = static_cast<float> (seconds);
            // This is signalled before the event is stored below, so a test woken by it should let
            // the thread end before it reads the events.
            countdown.signal();
        }

        add (e);

        if (name == "progress" && e.value == 100.0f)
            lastProgress.signal();
    }

    void add (const Event& e)
    {
        const std::lock_guard<std::mutex> g (lock);
        events.push_back (e);
    }

    // Resets the signals as well as the list: a signal left over from one case would let the next
    // case's wait return before its own countdown had begun.
    void clear()
    {
        const std::lock_guard<std::mutex> g (lock);
        events.clear();
        lastProgress.reset();
        countdown.reset();
    }

    // Returns a copy made under the lock, so the caller can walk it while the thread is still
    // adding events.
    std::vector<Event> get()
    {
        const std::lock_guard<std::mutex> g (lock);
        return events;
    }

    juce::WaitableEvent lastProgress;
    juce::WaitableEvent countdown; ///< the post-update wait has begun

private:
    std::mutex lock;
    std::vector<Event> events;
};

/// The reports that carry `blocks` blocks of `payload`; bytes past `available` are zeros.
std::vector<hidsim::Report> reportsFor (const Bytes& payload, std::size_t blocks, std::size_t available)
{
    std::vector<hidsim::Report> reports;

    for (std::size_t b = 0; b < blocks; ++b)
    {
        // Nine packets of 60 bytes make up one block of 540.
        for (std::size_t packet = 0; packet < 9; ++packet)
        {
            // A report is 65 bytes: byte 0 stays 0, byte 1 is 0x01, byte 2 is the packet's number
            // within its block, bytes 3 and 4 stay 0, and the payload fills bytes 5 to 64. The
            // packet number starts again at 0 with each block.
            hidsim::Report r (65, 0);
            r[1] = 0x01;
            r[2] = static_cast<std::uint8_t> (packet);

            for (std::size_t i = 0; i < 60; ++i)
            {
                // For block 1, packet 2, the first byte is 540 + 120 = 660, so payload[660] lands
                // in r[5].
                const auto at = b * 540 + packet * 60 + i;
                r[5 + i] = at < available && at < payload.size() ? payload[at] : 0;
            }

            reports.push_back (r);
        }
    }

    return reports;
}

class WriteThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hidsim::reset();
        // The looping tests come here again with the same recorder. That is harmless, because a
        // listener added twice is called once, as the listener tests below check.
        thread.addListener (&recorder);
        thread.setDevicePath (devicePath);
        // These tests follow every block's progress; the default of once a frame has its own.
        thread.setProgressIntervalMs (0);
        // The callback only records an event, so the tests see where the pause falls without
        // waiting for it.
        thread.setSecondBlockPause ([this]
        {
            recorder.add ({ "pause", -1.0f, hidsim::state (devicePath).reports.size() });
        });
    }

    void TearDown() override
    {
        // Observers set by the tests capture locals of the test body by reference, and the
        // framework calls TearDown after that body has returned, so the observer has to be dropped
        // here.
        hidsim::setReportObserver ({});
        hidsim::reset();
    }

    // The path and ids are set over whatever the caller passed, so a test fills in only the
    // behaviour it needs, such as refusals or failing writes.
    void plugDevice (hidsim::DeviceConfig c = {})
    {
        c.path = devicePath;
        c.vendorId = 0x1234;
        c.productId = 0xABCD;
        hidsim::addDevice (c);
    }

    /// Writes the image (cut to `fileBytes` when given) and loads it.
    void load (const SampleImage& s, std::size_t fileBytes = 0)
    {
        auto bytes = s.build();

        // Zero means the whole file. A cut file must still open: the missing payload is expected
        // to show only when the update runs.
        if (fileBytes > 0)
            bytes.resize (fileBytes);

        ASSERT_TRUE (image.open (folder.write ("image.bin", bytes)));
    }

    void runUpdate()
    {
        thread.startUpdate();
        // The limit turns a hung thread into a failed test. An ASSERT in a helper leaves only the
        // helper, so the caller's own checks still run afterwards.
        ASSERT_TRUE (thread.waitForThreadToExit (60000));
    }

    static SampleImage imageWithPayload (std::uint32_t size, int format = 0)
    {
        SampleImage s;
        s.formatVersion = format;
        s.payloadSize = size;
        // The seed follows the size, so tests rebuild the same payload with payloadBytes (size,
        // s.seed) and compare it with what the device received.
        s.seed = size + 7;
        return s;
    }

    // The thread goes first: it may still be reporting to the recorder and reading the image.
    testsupport::TempFolder folder;
    Recorder recorder;
    FirmwareImage image;
    // Declared last because members are destroyed in reverse order; moving it up would let the
    // recorder or the image go while the thread can still use them.
    HID_Write_Thread thread { &image };
};

// Builds the event list of a run that got as far as opening the device: three fixed events, the
// block percentages, the seconds of the final wait, then the closing event. Runs that end before
// the device is open, or that pause, need a list written out by hand.
std::vector<Event> transferEvents (std::initializer_list<float> progress, const char* last,
                                   std::initializer_list<float> secondsToFinish = {})
{
    std::vector<Event> events { ev ("StepUpdateStart"), ev ("progress", 0.0f), ev ("StepFlashWritting") };

    for (auto p : progress)
        events.push_back (ev ("progress", p));

    for (auto s : secondsToFinish)
        events.push_back (ev ("StepUpdateWaitToFinish", s));

    events.push_back (ev (last));
    return events;
}

} // namespace

TEST_F (WriteThreadTest, SendsThePayloadAsBlocksOfNineReports)
{
    struct Case
    {
        const char* name;
        std::uint32_t payloadSize;
        std::size_t payloadInFile;  // payload bytes the file really holds
        // Whole blocks only: 1079 / 540 gives 1, and the remaining 539 bytes are not sent. The cut
        // files expect 0, since even their complete blocks must not go out.
        std::size_t blocks;
        std::initializer_list<float> progress;
        const char* last;
    };

    // A file that ends early is never sent (zeros in place of the missing bytes would be
    // written as firmware): nothing goes out and the run fails.
    const Case cases[] {
        { "two blocks", 1080, 1080, 2, { 50.0f, 100.0f }, "StepUpdateFinish" },
        { "one block and a remainder", 1079, 1079, 1, { 100.0f }, "StepUpdateFinish" },
        { "file ends in the third of four blocks", 2160, 1180, 0, {}, "StepUpdateFail" },
        { "file ends one byte early", 2160, 2159, 0, {}, "StepUpdateFail" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        plugDevice();
        const auto s = imageWithPayload (c.payloadSize);
        // The cut length counts from the start of the file, so the payload's offset is added to
        // the payload bytes that are kept.
        load (s, c.payloadInFile < c.payloadSize ? s.payloadOffset() + c.payloadInFile : 0);
        runUpdate();

        const auto expected = reportsFor (SampleImage::payloadBytes (c.payloadSize, s.seed), c.blocks, c.payloadInFile);
        const auto device = hidsim::state (devicePath);
        EXPECT_EQ (device.reports, expected);
        EXPECT_EQ (recorder.get(), transferEvents (c.progress, c.last));
        // This holds for the cut files too: the device is opened and closed again even though no
        // report is written.
        EXPECT_EQ (device.opens, 1);
        EXPECT_EQ (device.openHandles, 0);

        TearDown();
        recorder.clear();
    }
}

// The thread writes the bytes the image's one read checked, held in memory of the program's
// own: a file truncated, rewritten in place or removed while the reports go out changes
// nothing that is sent. (This test once expected the change to be noticed at the end and the
// run to fail as "image changed", after the changed bytes had reached the device.)
TEST_F (WriteThreadTest, AFileChangedDuringTheUpdateChangesNothingThatIsSent)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&, juce::int64 payloadOffset)> change;
    };

    const Case cases[] {
        { "truncated in block 3", [] (const juce::File& f, juce::int64 offset)
          {
              // A JUCE output stream opens an existing file without emptying it and stands at its
              // end, so the position must be set first; truncate then cuts there. The cut falls at
              // payload byte 1720, inside block 3 counted from zero (1620 to 2159).
              juce::FileOutputStream out (f);
              ASSERT_TRUE (out.openedOk() && out.setPosition (offset + 3 * 540 + 100));
              ASSERT_TRUE (out.truncate().wasOk());
          } },
        { "a byte of block 5 rewritten in place", [] (const juce::File& f, juce::int64 offset)
          {
              juce::MemoryBlock bytes;
              ASSERT_TRUE (f.loadFileAsData (bytes));
              const auto at = offset + 5 * 540 + 7;
              juce::FileOutputStream out (f);
              ASSERT_TRUE (out.openedOk() && out.setPosition (at));
              // Flipping all the bits guarantees that the byte differs from the one it replaces,
              // so a late read of the file would show up in the reports.
              out.writeByte (static_cast<char> (bytes[(size_t) at] ^ 0xFF));
          } },
        { "removed", [] (const juce::File& f, juce::int64) { ASSERT_TRUE (f.deleteFile()); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        plugDevice();
        const auto s = imageWithPayload (6 * 540);
        load (s);
        const auto file = folder.file ("image.bin");

        std::once_flag changed;
        hidsim::setReportObserver ([&] (const std::string&, const hidsim::Report& report)
        {
            // Two blocks are 18 reports, so the 21st is packet 2 of the third block. The change
            // therefore comes in mid-transfer, before the blocks it touches (3 and 5, counted from
            // zero) are sent.
            if (report[2] == 2 && hidsim::state (devicePath).reports.size() == 21)
                std::call_once (changed, [&] { c.change (file, static_cast<juce::int64> (s.payloadOffset())); });
        });

        runUpdate();

        // The percentages are written as divisions because the comparison is exact; a rounded
        // 16.67 would not match.
        EXPECT_EQ (recorder.get(), transferEvents ({ 100.0f / 6, 200.0f / 6, 50.0f, 400.0f / 6, 500.0f / 6, 100.0f }, "StepUpdateFinish"));
        EXPECT_EQ (hidsim::state (devicePath).reports, reportsFor (SampleImage::payloadBytes (6 * 540, s.seed), 6, 6 * 540));
        EXPECT_EQ (hidsim::state (devicePath).openHandles, 0);

        TearDown();
        recorder.clear();
    }
}

// A fast device is told of its progress at most once a frame, and of the last block always:
// the listeners' work does not grow with the blocks.
TEST_F (WriteThreadTest, ProgressIsToldAtMostOnceAFrame)
{
    // Replaces the zero interval from SetUp, which would report each block.
    thread.setProgressIntervalMs (HID_Write_Thread::progressIntervalMs);
    plugDevice();
    const auto blocks = 3000u;
    load (imageWithPayload (blocks * 540));

    // The measured time covers starting the thread and waiting for its end, so it is no shorter
    // than the transfer itself. The limit below grows with it: a run lasting ten intervals may
    // tell at most 12 progress events.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    runUpdate();
    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - started;

    const auto events = recorder.get();
    const auto progress = std::count_if (events.begin(), events.end(), [] (const Event& e) { return e.name == "progress"; });
    ASSERT_EQ (hidsim::state (devicePath).reports.size(), blocks * 9);
    EXPECT_EQ (events.back().name, "StepUpdateFinish");
    EXPECT_EQ (events[events.size() - 2], ev ("progress", 100.0f));

    // 0.0 at the start, one per interval at most, and the last block's.
    EXPECT_LE (progress, 2 + (long) (elapsedMs / HID_Write_Thread::progressIntervalMs));
}

TEST_F (WriteThreadTest, NothingToSendFailsAndClosesTheDevice)
{
    struct Case { const char* name; std::uint32_t payloadSize; bool validImage; };
    const Case cases[] {
        { "payload of 539 bytes", 539, true },
        { "empty payload", 0, true },
        { "no image loaded", 1080, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Image, thread and recorder are made anew for each case, so the "no image loaded" case
        // really has an image that was never opened. The fixture's own thread stays idle here.
        FirmwareImage local;
        HID_Write_Thread t (&local);
        Recorder events;
        t.addListener (&events);
        t.setDevicePath (devicePath);
        // Clears the counts of the previous case; without it the number of closes would add up
        // over the loop.
        hidsim::reset();
        plugDevice();

        if (c.validImage)
        {
            ASSERT_TRUE (local.open (folder.write ("small.bin", imageWithPayload (c.payloadSize).build())));
        }

        t.startUpdate();
        ASSERT_TRUE (t.waitForThreadToExit (60000));

        const auto device = hidsim::state (devicePath);
        EXPECT_TRUE (device.reports.empty());
        EXPECT_EQ (device.closes, 1);
        EXPECT_EQ (device.openHandles, 0);
        // The first three events still come, since the lack of blocks fails the run only after the
        // device has been opened.
        EXPECT_EQ (events.get(), transferEvents ({}, "StepUpdateFail"));
    }
}

TEST_F (WriteThreadTest, RepeatsAFailingReportUpToFiveTimes)
{
    struct Case { const char* name; int failures; bool finishes; };
    const Case cases[] {
        { "four failures, then success", 4, true },
        { "five failures", 5, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        hidsim::DeviceConfig config;
        // Reports are counted from zero: 0 to 8 are the first block and 9 is the first packet of
        // the second.
        config.failAtReport = 10; // second packet of the second block
        config.failCount = c.failures;
        plugDevice (config);
        const auto s = imageWithPayload (2160);
        load (s);
        runUpdate();

        const auto device = hidsim::state (devicePath);
        const auto all = reportsFor (SampleImage::payloadBytes (2160, s.seed), 4, 2160);
        EXPECT_EQ (device.failedWrites, c.failures);
        EXPECT_EQ (device.openHandles, 0);
        EXPECT_EQ (device.closes, 1);

        if (c.finishes)
        {
            EXPECT_EQ (device.reports, all);
            EXPECT_EQ (recorder.get(), transferEvents ({ 25.0f, 50.0f, 75.0f, 100.0f }, "StepUpdateFinish"));
        }
        else
        {
            // The ten reports before the failing one stay accepted, and nothing after it may be
            // sent, as the device would then have a gap in its block.
            EXPECT_EQ (device.reports, std::vector<hidsim::Report> (all.begin(), all.begin() + 10));
            // Ten accepted writes plus five failed tries of the same report. Only the first block
            // was complete, hence the single 25 percent below.
            EXPECT_EQ (device.writeCalls, 15);
            EXPECT_EQ (recorder.get(), transferEvents ({ 25.0f }, "StepUpdateFail"));
        }

        TearDown();
        recorder.clear();
    }
}

TEST_F (WriteThreadTest, RefusedDeviceFailsAfterTheFirstProgress)
{
    hidsim::DeviceConfig config;
    config.refuseOpen = true;
    plugDevice (config);
    load (imageWithPayload (1080));
    runUpdate();

    // StepFlashWritting is missing because it is told only once the device is open, so
    // transferEvents does not fit this run.
    const std::vector<Event> expected { ev ("StepUpdateStart"), ev ("progress", 0.0f), ev ("StepUpdateFail") };
    EXPECT_EQ (recorder.get(), expected);
    EXPECT_EQ (hidsim::state (devicePath).opens, 0);
    EXPECT_TRUE (hidsim::state (devicePath).reports.empty());
}

TEST_F (WriteThreadTest, DrainsPendingInputBeforeTheFirstBlock)
{
    hidsim::DeviceConfig config;
    config.pendingInput = { hidsim::Report (64, 0x11), hidsim::Report (64, 0x22), hidsim::Report (64, 0x33) };
    plugDevice (config);
    load (imageWithPayload (1080));

    std::vector<std::size_t> pendingAtEachReport;
    std::mutex lock;
    hidsim::setReportObserver ([&] (const std::string& path, const hidsim::Report&)
    {
        // The observer runs for a report as it is written, so the first entry shows how much input
        // was still waiting when the first report went out.
        const auto pending = hidsim::state (path).pendingInput;
        const std::lock_guard<std::mutex> g (lock);
        pendingAtEachReport.push_back (pending);
    });

    runUpdate();

    // Two blocks of nine reports. The size is asserted first because front() on an empty vector is
    // undefined.
    ASSERT_EQ (pendingAtEachReport.size(), 18u);
    EXPECT_EQ (pendingAtEachReport.front(), 0u);
    EXPECT_EQ (hidsim::state (devicePath).pendingInput, 0u);
    EXPECT_EQ (recorder.get().back().name, "StepUpdateFinish");
}

TEST_F (WriteThreadTest, PausesAfterTheSecondBlockForTarvonelByVekOnly)
{
    struct Case { const char* product; const char* manufacturer; std::uint32_t payloadSize; bool pauses; };
    // Both names must match exactly, including case, with nothing added. The last case has
    // matching names but only one block, so there is no second block to pause after.
    const Case cases[] {
        { "Tarvonel", "VEK", 2160, true },
        { "Tarvonel", "VEK Ltd", 2160, false },
        { "Tarvonel", "vek", 2160, false },
        { "tarvonel", "VEK", 2160, false },
        { "Tarvonel", "VEK", 540, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.product) + " / " + c.manufacturer + " / " + std::to_string (c.payloadSize));
        SetUp();
        plugDevice();
        auto s = imageWithPayload (c.payloadSize);
        s.product = c.product;
        s.manufacturer = c.manufacturer;
        load (s);
        runUpdate();

        // This answer depends on the names alone: it is true for the one-block image as well,
        // although no pause happens there.
        EXPECT_EQ (thread.pausesAfterSecondBlock(), std::string (c.product) == "Tarvonel" && std::string (c.manufacturer) == "VEK");
        const auto events = recorder.get();
        const auto pauses = std::count_if (events.begin(), events.end(), [] (const Event& e) { return e.name == "pause"; });
        EXPECT_EQ (pauses, c.pauses ? 1 : 0);

        if (c.pauses)
        {
            // after block 2 has gone out whole, before its progress event
            const std::vector<Event> expected { ev ("StepUpdateStart"), ev ("progress", 0.0f), ev ("StepFlashWritting"),
                                                ev ("progress", 25.0f), ev ("pause"), ev ("progress", 50.0f),
                                                ev ("progress", 75.0f), ev ("progress", 100.0f), ev ("StepUpdateFinish") };
            EXPECT_EQ (events, expected);
            const auto pause = std::find_if (events.begin(), events.end(), [] (const Event& e) { return e.name == "pause"; });
            // 18 reports are two whole blocks, so the pause did not begin inside the second one.
            EXPECT_EQ (pause->reportsSoFar, 18u);
        }

        TearDown();
        recorder.clear();
    }
}

TEST_F (WriteThreadTest, PostUpdateDelayComesAfterTheLastBlockWithTheSecondsLeft)
{
    plugDevice();
    auto s = imageWithPayload (1080, 2);
    s.postUpdateDelaySeconds = 2;
    load (s);
    runUpdate();

    const auto events = recorder.get();
    // The countdown tells the seconds still left, starting with the full delay: 2, then 1. There
    // is no event for 0; the finish follows instead.
    EXPECT_EQ (events, transferEvents ({ 50.0f, 100.0f }, "StepUpdateFinish", { 2.0f, 1.0f }));
    EXPECT_EQ (events.back().reportsSoFar, 18u);
    EXPECT_EQ (hidsim::state (devicePath).openHandles, 0);
}

TEST_F (WriteThreadTest, AHugePostUpdateDelayIsCutToTenMinutesAndAStopEndsItAsAFinish)
{
    // 601 is just above the limit of 600. 2147484 seconds is 2147484000 milliseconds, just past
    // the largest 32-bit int, and the last value is that largest int itself, so the delay must be
    // cut before it is turned into milliseconds in an int.
    for (int delay : { 601, 2147484, std::numeric_limits<int>::max() })
    {
        SCOPED_TRACE (delay);
        SetUp();
        plugDevice();
        auto s = imageWithPayload (1080, 2);
        s.postUpdateDelaySeconds = delay;
        load (s);

        thread.startUpdate();
        // Waiting for the countdown makes sure the blocks are out before the stop; an earlier stop
        // would end the run as a failure.
        ASSERT_TRUE (recorder.countdown.wait (60000));
        EXPECT_TRUE (thread.isThreadRunning());

        // Every block is written: the stop only cuts the wait short.
        thread.requestStop();
        // 30 seconds is far below the ten-minute wait, so an exit within it shows that the stop
        // ended the wait.
        ASSERT_TRUE (thread.waitForThreadToExit (30000)) << "the wait must end by itself";

        auto events = recorder.get();
        ASSERT_GE (events.size(), 2u);
        EXPECT_EQ (events[events.size() - 2], ev ("StepUpdateWaitToFinish", 600.0f)) << "ten minutes at most";
        EXPECT_EQ (events.back(), ev ("StepUpdateFinish"));

        TearDown();
        recorder.clear();
    }
}

TEST_F (WriteThreadTest, AStopBetweenReportsEndsTheTransferAsAFailureWithTheDeviceClosed)
{
    // Four blocks, 36 reports. The stop is asked for right after report `stopAfter` went out.
    struct Case { const char* name; int stopAfter; std::size_t reportsSent; std::initializer_list<float> progress; const char* last; };
    // stopAfter counts from zero, so one more report than that is sent: 21 is the fourth report of
    // the third block and leaves 22. When the stop comes with the last report of a block, that
    // block's progress is still told before the failure. After report 35 nothing is left to send,
    // so the run is a finish.
    const Case cases[] {
        { "after the first report",         0,  1,  {},                              "StepUpdateFail" },
        { "inside the third block",         21, 22, { 25.0f, 50.0f },                "StepUpdateFail" },
        { "after the last report of a block", 17, 18, { 25.0f, 50.0f },              "StepUpdateFail" },
        { "after the very last report",     35, 36, { 25.0f, 50.0f, 75.0f, 100.0f }, "StepUpdateFinish" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        plugDevice();
        const auto s = imageWithPayload (2160);
        load (s);

        int reportsSeen = 0;
        hidsim::setReportObserver ([&] (const std::string&, const hidsim::Report&)
        {
            // The stop is requested from inside the write of the chosen report, which fixes the
            // place exactly; a request from the test's own thread would land at a varying report.
            if (reportsSeen++ == c.stopAfter)
                thread.requestStop();
        });

        runUpdate();

        const auto device = hidsim::state (devicePath);
        const auto all = reportsFor (SampleImage::payloadBytes (2160, s.seed), 4, 2160);
        EXPECT_EQ (device.reports, std::vector<hidsim::Report> (all.begin(), all.begin() + (long) c.reportsSent));
        EXPECT_EQ (device.openHandles, 0);
        EXPECT_EQ (recorder.get(), transferEvents (c.progress, c.last));

        TearDown();
        recorder.clear();
    }
}

TEST_F (WriteThreadTest, AStopBeforeTheDeviceIsOpenedFailsWithoutOpeningIt)
{
    plugDevice();
    load (imageWithPayload (1080));
    // The delay holds the thread before its first event, so the stop comes in time. It is longer
    // than the 30 seconds waited below, so the exit also shows that a stop interrupts the delay.
    thread.setStartDelayMs (60000);
    thread.startUpdate();
    thread.requestStop();
    ASSERT_TRUE (thread.waitForThreadToExit (30000));

    // Not even StepUpdateStart is told when the stop comes during the start delay.
    EXPECT_EQ (recorder.get(), std::vector<Event> { ev ("StepUpdateFail") });
    EXPECT_EQ (hidsim::state (devicePath).opens, 0);
}

TEST_F (WriteThreadTest, DestroyingARunningTransferEndsItAtAReportBoundary)
{
    // 400 blocks at one report per millisecond: longer than any grace period before a kill.
    hidsim::DeviceConfig config;
    config.reportPeriod = std::chrono::milliseconds (1);
    plugDevice (config);
    load (imageWithPayload (540 * 400));

    // The recorder and the signal are declared outside the block below, so they outlive the
    // thread, which still tells its last event while it is being destroyed.
    Recorder events;
    juce::WaitableEvent underWay;
    hidsim::setReportObserver ([&] (const std::string&, const hidsim::Report&) { underWay.signal(); });

    {
        HID_Write_Thread local (&image);
        local.addListener (&events);
        local.setDevicePath (devicePath);
        local.startUpdate();
        // Waits until a report has gone out, so the destructor at the end of this block meets a
        // transfer in progress and not a thread that has yet to open the device.
        ASSERT_TRUE (underWay.wait (30000));
    }

    const auto device = hidsim::state (devicePath);
    EXPECT_EQ (device.openHandles, 0) << "a killed thread leaves the device open";
    // 400 blocks of nine reports are 3600, at least 3.6 seconds at this pace.
    EXPECT_LT (device.reports.size(), 3600u) << "stopped, not written to the end";
    ASSERT_FALSE (events.get().empty());
    EXPECT_EQ (events.get().back(), ev ("StepUpdateFail"));
}

//==============================================================================
namespace
{

// Several listeners write to one shared log, so it shows the order of calls across them. It has no
// lock: the events here are sent from the test's own thread.
struct NamedListener final : public HID_Write_Thread::Listener
{
    NamedListener (const char* n, std::vector<std::string>& l) : name (n), log (l) {}

    void handleUpdateEvent (juce::String event, const void*, int) override
    {
        log.push_back (name + ":" + event.toStdString());

        // Called after the entry is logged, so a listener that removes itself in onCall still
        // shows the call in which it did so.
        if (onCall)
            onCall();
    }

    std::string name;
    std::vector<std::string>& log;
    std::function<void()> onCall;
};

} // namespace

TEST (WriteThreadListeners, AddedTwiceIsCalledOnceAndNewestComesFirst)
{
    FirmwareImage image;
    HID_Write_Thread thread (&image);
    std::vector<std::string> log;
    NamedListener a ("A", log), b ("B", log);

    thread.addListener (&a);
    thread.addListener (&b);
    thread.addListener (&a);
    thread.sendUpdateEvent ("StepUpdateStart");

    // Had the second add moved A to the newest place, A would come first; the order shows that the
    // repeated add changes nothing.
    EXPECT_EQ (log, (std::vector<std::string> { "B:StepUpdateStart", "A:StepUpdateStart" }));

    thread.removeListener (&b);
    thread.sendUpdateEvent ("StepUpdateFinish");
    EXPECT_EQ (log.back(), "A:StepUpdateFinish");
    // Two calls for the first event and one for the second, after B was removed.
    EXPECT_EQ (log.size(), 3u);
}

TEST (WriteThreadListeners, SelfRemovalDuringACall)
{
    // Calls go newest first: C, B, A. The listener that removes itself is heard in the first
    // round, the others must not be skipped because of it, and the second round runs without it.
    // The three cases cover removal in the middle, at the start and at the end of that order.
    struct Case { const char* remover; std::vector<std::string> expected; };
    const Case cases[] {
        { "B", { "C:first", "B:first", "A:first", "C:second", "A:second" } },
        { "C", { "C:first", "B:first", "A:first", "B:second", "A:second" } },
        { "A", { "C:first", "B:first", "A:first", "C:second", "B:second" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.remover);
        FirmwareImage image;
        HID_Write_Thread thread (&image);
        std::vector<std::string> log;
        NamedListener a ("A", log), b ("B", log), cl ("C", log);

        for (auto* l : { &a, &b, &cl })
        {
            thread.addListener (l);

            if (l->name == c.remover)
                l->onCall = [&thread, l] { thread.removeListener (l); };
        }

        thread.sendUpdateEvent ("first");
        thread.sendUpdateEvent ("second");
        EXPECT_EQ (log, c.expected);
    }
}
