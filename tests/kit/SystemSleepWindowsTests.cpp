// Keep-awake on Windows: the execution-state requests that allowSystemSleep and the write
// thread make, seen through the seam that stands in for SetThreadExecutionState.

#include "kit/util/SystemSleep.h"
#include "kit/util/SystemSleepWindows.h"
#include "update/FirmwareImage.h"
#include "update/HID_Write_Thread.h"
#include "update/ImageFiles.h"

#include <HidSim.h>
#include <SampleImage.h>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace
{

// One call as the recorder saw it. The thread id is kept because an execution state set with
// ES_CONTINUOUS belongs to the thread that asked for it.
struct Request
{
    EXECUTION_STATE flags;
    DWORD threadId;
};

// Guards requests, which the recorder fills from the write thread as well as from the test's own
// thread.
std::mutex requestLock;
std::vector<Request> requests;

// Stands in for SetThreadExecutionState. The real function signals failure with zero, so a
// non-zero state is returned here and the callers see success.
EXECUTION_STATE WINAPI recordRequest (EXECUTION_STATE flags)
{
    const std::lock_guard<std::mutex> g (requestLock);
    requests.push_back ({ flags, ::GetCurrentThreadId() });
    return ES_CONTINUOUS;
}

constexpr EXECUTION_STATE keepAwake = ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED;
constexpr EXECUTION_STATE release = ES_CONTINUOUS;

/// Puts the recording seam in place for one test and the system's function back after it.
class KeepAwakeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        recorded().clear();
        setExecutionStateFunction (recordRequest);
        hidsim::reset();
    }

    void TearDown() override
    {
        setExecutionStateFunction (nullptr);
        hidsim::reset();
    }

    // Hands out the vector without taking requestLock, so it belongs only where no write thread
    // runs: in SetUp, and at the start of a case once the previous thread has exited. Elsewhere
    // snapshot() copies under the lock.
    static std::vector<Request>& recorded()   { return requests; }

    static std::vector<Request> snapshot()
    {
        const std::lock_guard<std::mutex> g (requestLock);
        return requests;
    }
};

/// Listens to the write thread and remembers the id of the thread that sent its events.
class ThreadIdRecorder final : public HID_Write_Thread::Listener
{
public:
    void handleUpdateEvent (juce::String name, const void*, int) override
    {
        // Runs on the thread that sends the event while the test reads the id from another one,
        // hence the atomic.
        if (name == "StepFlashWritting")
            writerThreadId = ::GetCurrentThreadId();
    }

    std::atomic<DWORD> writerThreadId { 0 };
};

} // namespace

TEST_F (KeepAwakeTest, EachCallAsksForItsOwnExecutionState)
{
    EXPECT_TRUE (allowSystemSleep (false));
    EXPECT_TRUE (allowSystemSleep (true));

    const auto seen = snapshot();
    ASSERT_EQ (seen.size(), 2u);
    // 0x80000000 for continuous, plus 1 for system and 2 for display.
    EXPECT_EQ (seen[0].flags, 0x80000003u) << "continuous, system and display required";
    EXPECT_EQ (seen[1].flags, 0x80000000u) << "continuous alone ends the request";
}

TEST_F (KeepAwakeTest, AnUpdateKeepsAwakeOnItsOwnThreadAndAlwaysLetsGo)
{
    struct Case
    {
        const char* name;
        int failAtReport;
        int failCount;
    };

    // The last two cases sit on either side of the retry limit: four failures in a row are
    // survived, the fifth ends the update. The release is thus checked after success and after
    // failure.
    const Case cases[] = {
        { "a finished update",                            -1, 0 },
        { "a report that fails four times, then goes",     3, 4 },
        { "a report that fails five times: the update fails", 3, 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        hidsim::reset();
        recorded().clear();

        hidsim::DeviceConfig device;
        device.path = "sim:keep-awake";
        device.vendorId = 0x1234;
        device.productId = 0xABCD;
        device.failAtReport = c.failAtReport;
        device.failCount = c.failCount;
        hidsim::addDevice (device);

        hidsim::SampleImage sample;
        sample.payloadSize = 540 * 3;

        testsupport::TempFolder folder;
        FirmwareImage image;
        ASSERT_TRUE (image.open (folder.write ("image.bin", sample.build())));

        // Declared before the thread, so it is destroyed after it.
        ThreadIdRecorder listener;
        HID_Write_Thread thread (&image);
        thread.addListener (&listener);
        thread.setDevicePath ("sim:keep-awake");
        thread.startUpdate();
        // The release may come as late as the end of the thread's run, so the requests are read
        // only after it has exited.
        ASSERT_TRUE (thread.waitForThreadToExit (60000));
        thread.removeListener (&listener);

        const auto seen = snapshot();
        ASSERT_EQ (seen.size(), 2u) << "one request while writing, one release";
        EXPECT_EQ (seen[0].flags, keepAwake);
        EXPECT_EQ (seen[1].flags, release);
        // Zero would mean that no StepFlashWritting event arrived and there is no thread id to
        // compare with.
        EXPECT_NE (listener.writerThreadId.load(), 0u);

        for (const auto& request : seen)
            EXPECT_EQ (request.threadId, listener.writerThreadId.load())
                << "a thread's request can only be ended by that thread";
    }
}
