// HidDevice against the simulated device (tools/hidsim): the HID layer's lifetime and the
// version request, byte for byte, with the faults a real device cannot be made to show.

#include "device/HidDevice.h"

#include "device/SimulatedUpdater.h"

#include <HidSim.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
    using hidsim::Report;
    using simulatedupdater::devicePath;
    using simulatedupdater::updaterDevice;

    // The tests compare init and exit counts with absolute numbers, so each has to start from a
    // cleared simulator.
    class HidDeviceSimTest : public testing::Test
    {
    protected:
        void SetUp() override     { hidsim::reset(); }
        void TearDown() override  { hidsim::reset(); }
    };
}

//==============================================================================
TEST_F (HidDeviceSimTest, HidLayerStartsOnceAndEndsWithTheObject)
{
    hidsim::addDevice (updaterDevice());

    {
        HidDevice hid;
        EXPECT_EQ (hidsim::hidInitCalls(), 1);

        // Zero ids match any device in this search, unlike in HidCommandChannel::findDevicePaths.
        EXPECT_EQ (hid.findDevices (0, 0).size(), 1);
        hid.queryVersion (juce::String (devicePath));
        // The static call has no object of its own and runs on the layer that hid keeps up; it
        // must neither start nor end it.
        HidDevice::queryVersionAt (juce::String (devicePath));

        EXPECT_EQ (hidsim::hidInitCalls(), 1);
        EXPECT_EQ (hidsim::hidExitCalls(), 0);
    }

    EXPECT_EQ (hidsim::hidExitCalls(), 1);
    EXPECT_EQ (hidsim::state (devicePath).openHandles, 0);
}

TEST_F (HidDeviceSimTest, SeveralObjectsShareTheHidLayerUntilTheLastGoes)
{
    hidsim::addDevice (updaterDevice());

    {
        // Held by pointer so that the first user can go while the second is still in scope, the
        // reverse of the normal order of destruction.
        auto first = std::make_unique<HidDevice>();
        HidDevice second;
        EXPECT_EQ (hidsim::hidInitCalls(), 1);

        first.reset();
        EXPECT_EQ (hidsim::hidExitCalls(), 0) << "the layer ended under another user";
        EXPECT_EQ (second.findDevices (0x0483, 0x5750).size(), 1) << "the layer still works for the other user";
    }

    EXPECT_EQ (hidsim::hidExitCalls(), 1);
}

//==============================================================================
TEST_F (HidDeviceSimTest, QueryVersionBoundsTheTextAndAlwaysClosesTheDevice)
{
    struct Case
    {
        const char* name;
        std::string versionText;
        // byIds chooses the overload that finds the device by vendor and product id instead of by
        // path.
        bool answers, refuseOpen, byIds;
        juce::String expected;
        int queuedReports;   // input reports waiting before the request, each saying 9.9.9
    };

    // Longer than an answer can hold: the text starts at byte 3 of a 64-byte report, which leaves
    // 61 characters and no room for a closing zero.
    const std::string longText (70, 'A');

    // The Latin-1 case sends the single byte 0xE9, which must become one character, the one UTF-8
    // writes as C3 A9. The last case expects an empty text: with no answer, a queued report must
    // not be taken for one.
    const Case cases[] =
    {
        { "short text",                  "1.0.2",       true,  false, false, "1.0.2", 0 },
        { "no zero byte in the answer",  longText,      true,  false, false, juce::String::repeatedString ("A", 61), 0 },
        { "bytes as Latin-1",            "v\xE9",       true,  false, false, juce::String::fromUTF8 ("v\xc3\xa9"), 0 },
        { "no answer",                   "1.0.2",       false, false, false, "", 0 },
        { "open refused",                "1.0.2",       true,  true,  false, "", 0 },
        { "by ids",                      "2.1",         true,  false, true,  "2.1", 0 },
        { "by ids, open refused",        "2.1",         true,  true,  true,  "", 0 },
        { "a report queued before",      "2.0.9",       true,  false, false, "2.0.9", 1 },
        { "three reports queued before", "2.0.9",       true,  false, false, "2.0.9", 3 },
        { "by ids, a report queued",     "2.0.9",       true,  false, true,  "2.0.9", 1 },
        { "queued report, no answer",    "2.0.9",       false, false, false, "",      2 },
    };

    // The text lies at byte 3, where a version answer has it, so a stale report mistaken for the
    // answer would return 9.9.9 and fail the comparison.
    Report queued (64, 0);
    queued[3] = '9'; queued[4] = '.'; queued[5] = '9'; queued[6] = '.'; queued[7] = '9';

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        hidsim::reset();

        auto config = updaterDevice();
        config.versionText = c.versionText;
        config.answersVersion = c.answers;
        config.refuseOpen = c.refuseOpen;
        // The reports are queued before the device is opened, so they are older than the request
        // and have to be read away first.
        config.pendingInput.assign ((size_t) c.queuedReports, queued);
        hidsim::addDevice (config);

        HidDevice hid;
        const auto version = c.byIds ? hid.queryVersion (0x0483, 0x5750)
                                     : hid.queryVersion (juce::String (devicePath));

        EXPECT_EQ (version, c.expected);
        EXPECT_EQ (version.length(), c.expected.length());

        const auto s = hidsim::state (devicePath);
        EXPECT_EQ (s.openHandles, 0);
        // Checked before the refused cases leave the loop, so it covers both ways out: each
        // successful open has its close, and a refused open leaves nothing to close.
        EXPECT_EQ (s.closes, s.opens);

        // A device that could not be opened must have received nothing, and the checks on the
        // request below do not apply to it.
        if (c.refuseOpen)
        {
            EXPECT_TRUE (s.reports.empty());
            continue;
        }

        EXPECT_EQ (s.opens, 1);
        EXPECT_EQ (s.pendingInput, 0u) << "the queued reports were read before the request";
        ASSERT_EQ (s.reports.size(), 1u);

        // The request is the report id 0, the letter 'V' and 63 zeros, sent once however many
        // reports were queued.
        Report request (65, 0);
        request[1] = 'V';
        EXPECT_EQ (s.reports[0], request);
    }
}

// The static query opens the device itself, so it needs its own proof that it drains first. Two
// reports are queued because reading away just one would still leave a 9.9.9 ahead of the answer.
TEST_F (HidDeviceSimTest, QueryVersionAtReadsAwayQueuedReportsToo)
{
    auto config = updaterDevice();
    config.versionText = "2.0.9";
    Report queued (64, 0);
    queued[3] = '9'; queued[4] = '.'; queued[5] = '9'; queued[6] = '.'; queued[7] = '9';
    config.pendingInput = { queued, queued };
    hidsim::addDevice (config);

    // Not used by name, but it keeps the HID layer up for the static call.
    const HidDevice hidLayer;
    EXPECT_EQ (HidDevice::queryVersionAt (juce::String (devicePath)), "2.0.9");

    const auto s = hidsim::state (devicePath);
    EXPECT_EQ (s.pendingInput, 0u);
    EXPECT_EQ (s.openHandles, 0);
    ASSERT_EQ (s.reports.size(), 1u);
    EXPECT_EQ (s.reports[0][1], 'V');
}
