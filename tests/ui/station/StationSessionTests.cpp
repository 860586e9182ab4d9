// The station window's session over simulated units: each arrival written once, the results
// counted and logged, a failed unit written again only after it was unplugged and plugged in.

#include "ui/station/StationSession.h"
#include "ui/station/StationTile.h"
#include "update/ImageFiles.h"

#include "../../../tools/hidsim/HidSim.h"
#include "../../../tools/hidsim/SampleImage.h"
#include "ui/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{

using State = StationSession::State;

// Builds a simulated unit that matches the image's vendor and product ids, so the session takes it
// as a target. The version decides what happens to it: the default "2.0.9" differs from the
// sample's "2.1.0" and is written, while passing "2.1.0" gives an up-to-date unit. The version
// reported after an update is copied from the sample here, so change the sample before calling
// this.
hidsim::DeviceConfig stationUnit (const hidsim::SampleImage& image, const std::string& path, const std::wstring& serial,
                                  const std::string& version = "2.0.9")
{
    hidsim::DeviceConfig device;
    device.vendorId = image.vendorId;
    device.productId = image.productId;
    device.manufacturer = L"VEK";
    device.product = L"Sample Device";
    device.path = path;
    device.serialNumber = serial;
    device.versionText = version;
    device.updatedVersionText = image.version;
    return device;
}

// Counts only the reports whose second byte is 0x01, so other traffic to the unit does not disturb
// the totals. The size is tested first because a report of one byte has no second byte to read.
// The tests expect nine such reports for each 540-byte block: 6 blocks give 54.
std::size_t dataReportsReceivedBy (const std::string& path)
{
    std::size_t count = 0;

    for (auto& report : hidsim::state (path).reports)
        count += report.size() > 1 && report[1] == 0x01 ? 1u : 0u;

    return count;
}

struct ChangeCounter final : public StationSession::Listener
{
    void stationChanged() override    { ++changes; }
    int changes = 0;
};

class StationSessionTest : public testing::Test
{
protected:
    // Clears the simulated units first, since they are global and would otherwise carry over from
    // another test. The payload is exactly six whole blocks, 3240 bytes, which the report totals
    // rely on. The image is checked with EXPECT because ASSERT returns from its function and
    // cannot be used in a constructor.
    StationSessionTest()
    {
        hidsim::reset();
        sample.formatVersion = 2;
        sample.version = "2.1.0";
        sample.payloadSize = 540 * 6;
        EXPECT_TRUE (image.open (folder.write ("image.bin", sample.build())));
    }

    ~StationSessionTest() override    { hidsim::reset(); }

    // Gives the first slot with the name, or null when there is none. The pointer refers to an
    // element of the session's list, so look the slot up again after look() or after pumping
    // instead of keeping it.
    const StationSession::Slot* slotNamed (const StationSession& session, const juce::String& name) const
    {
        for (auto& slot : session.getSlots())
            if (slot.name == name)
                return &slot;

        return nullptr;
    }

    // True only with exactly the given number of slots, no transfer running and each slot at an
    // end state: passed, failed, upToDate or notAllowed. A waiting slot counts as unsettled, so
    // this is false while a slot's unit is unplugged.
    static bool allSettled (const StationSession& session, size_t slots)
    {
        if (session.getSlots().size() != slots || session.getRunningCount() != 0)
            return false;

        for (auto& slot : session.getSlots())
            if (slot.state == State::waiting || slot.state == State::writing || slot.state == State::finishing)
                return false;

        return true;
    }

    // Reads the log from disk afresh at each call and skips its first line, the column headings.
    // Trimming first keeps the final line break from adding an empty row. In a row, the tests use
    // column 1 as the unit's path and column 6 as its result.
    std::vector<juce::StringArray> logRows() const
    {
        juce::StringArray lines;
        lines.addLines (log.loadFileAsString().trim());
        std::vector<juce::StringArray> rows;

        for (int i = 1; i < lines.size(); ++i)
            rows.push_back (juce::StringArray::fromTokens (lines[i], ",", "\""));

        return rows;
    }

    // Must stay declared before log, whose initialiser asks it for a path. It is also destroyed
    // after the image and the log.
    testsupport::TempFolder folder;
    hidsim::SampleImage sample;
    FirmwareImage image;
    juce::File log = folder.file ("results.csv");
    ChangeCounter listener;
};

} // namespace

TEST_F (StationSessionTest, WritesEachArrivalOnceCountsAndLogsEveryResult)
{
    // The fault is set in this copy only. The "sim:b" plugged in later is built without it, which
    // is why the second attempt can pass.
    auto failing = stationUnit (sample, "sim:b", L"SN-B");
    failing.failAtReport = 3;
    failing.failCount = 9;
    hidsim::addDevice (stationUnit (sample, "sim:a", L"SN-A"));
    hidsim::addDevice (failing);
    hidsim::addDevice (stationUnit (sample, "sim:c", L"SN-C", "2.1.0"));

    StationProfile profile;
    profile.image = juce::File (image.getPath());
    std::optional<StationLog> stationLog;
    // The log is opened before it is moved into the session, so a log that cannot be opened stops
    // the test here. After the move only the session may use it, and the test reads the file
    // itself.
    stationLog.emplace (log);
    ASSERT_TRUE (stationLog->open().wasOk());

    StationSession session (image, profile, std::move (stationLog), listener);
    session.start();
    ASSERT_TRUE (pumpUntil ([&] { return allSettled (session, 3); })) << session.getSlots().size();

    struct Expected
    {
        const char* name;
        State state;
        const char* before;
        const char* after;
        const char* result;
    };

    // Only a completed write fills the version after: it stays empty both for the failed unit and
    // for the one that needed no write.
    const Expected expected[] {
        { "SN-A", State::passed,   "2.0.9", "2.1.0", "success" },
        { "SN-B", State::failed,   "2.0.9", "",      "write_failed" },
        { "SN-C", State::upToDate, "2.1.0", "",      "up_to_date" },
    };

    for (auto& e : expected)
    {
        SCOPED_TRACE (e.name);
        const auto* slot = slotNamed (session, e.name);   // a unit on no port is its slot by its serial
        ASSERT_NE (slot, nullptr);
        EXPECT_EQ (slot->state, e.state);
        EXPECT_EQ (slot->serial, e.name);
        EXPECT_EQ (slot->versionBefore, e.before);
        EXPECT_EQ (slot->versionAfter, e.after);
        EXPECT_EQ (slot->resultName, e.result);
    }

    EXPECT_EQ (session.getCounters().passed, 1);
    EXPECT_EQ (session.getCounters().failed, 1);
    EXPECT_EQ (session.getCounters().upToDate, 1);
    EXPECT_GT (listener.changes, 0);

    // An up-to-date unit gets a row too, although nothing was sent to it: three units, three rows.
    const auto rows = logRows();
    ASSERT_EQ (rows.size(), 3u) << log.loadFileAsString();

    // While they stay plugged in, nothing is written again, however often the station looks.
    const auto aReports = dataReportsReceivedBy ("sim:a"), bReports = dataReportsReceivedBy ("sim:b");
    // Six blocks of nine data reports, 54 in all, show that the unit got the whole payload once. A
    // second write would have made it 108.
    EXPECT_EQ (aReports, 6u * 9u);

    for (int i = 0; i < 3; ++i)
        session.look();

    // Gives a transfer wrongly started by those looks time to send something; without it the
    // unchanged counts below would prove little.
    pumpFor (50);
    EXPECT_EQ (dataReportsReceivedBy ("sim:a"), aReports);
    EXPECT_EQ (dataReportsReceivedBy ("sim:b"), bReports);
    EXPECT_EQ (logRows().size(), 3u);

    // The failed unit unplugged and plugged in again (its cable mended): written again.
    hidsim::removeDevice ("sim:b");
    // This look has to come between the removal and the return. The new unit has the same path and
    // serial, so without a look at the gap the session would see no unplugging and leave the slot
    // failed.
    session.look();
    EXPECT_EQ (slotNamed (session, "SN-B")->state, State::waiting) << "the slot waits for its next unit";
    hidsim::addDevice (stationUnit (sample, "sim:b", L"SN-B"));
    session.look();
    // Being settled is not enough here, as a second failure would also settle the slot. Asking for
    // passed makes such a failure end the wait as an error.
    ASSERT_TRUE (pumpUntil ([&] { return allSettled (session, 3) && slotNamed (session, "SN-B")->state == State::passed; }));
    // SN-A's pass and SN-B's second attempt make two. The earlier failure stays counted, and the
    // log gains one row, from three to four.
    EXPECT_EQ (session.getCounters().passed, 2);
    EXPECT_EQ (session.getCounters().failed, 1) << "counted since the station opened";
    EXPECT_EQ (logRows().size(), 4u);
    EXPECT_EQ (logRows().back()[6], "success");
}

// The profile's two slots exist before any unit is seen, in the profile's order, and a unit that
// fits neither is appended as a third. With onlySlots set, that third slot is shown but its unit
// is left alone.
TEST_F (StationSessionTest, NamedSlotsComeFirstAndWaitForTheirUnits)
{
    StationProfile profile;
    profile.image = juce::File (image.getPath());
    profile.slots = { { "left", "1-2.1" }, { "right", "1-2.2" } };
    profile.onlySlots = true;

    StationSession session (image, profile, std::nullopt, listener);
    hidsim::addDevice (stationUnit (sample, "sim:x", L"SN-X"));   // on no port: no slot of the profile's
    session.start();

    ASSERT_TRUE (pumpUntil ([&] { return session.getSlots().size() == 3; }));
    EXPECT_EQ (session.getSlots()[0].name, "left");
    EXPECT_EQ (session.getSlots()[0].state, State::waiting);
    EXPECT_FALSE (session.getSlots()[0].present);
    EXPECT_EQ (session.getSlots()[1].name, "right");

    const auto* other = slotNamed (session, "SN-X");
    ASSERT_NE (other, nullptr);
    EXPECT_EQ (other->state, State::notAllowed);
    // Waits before checking that nothing happened, so that a transfer started late would still be
    // noticed.
    pumpFor (100);
    EXPECT_EQ (dataReportsReceivedBy ("sim:x"), 0u) << "only the named ports are written";
    // Stricter than the report count: the unit is not even opened, so nothing is read from it
    // either.
    EXPECT_EQ (hidsim::state ("sim:x").opens, 0);
}

TEST_F (StationSessionTest, ClosingWaitsForTheRunningTransfer)
{
    // Sixty blocks make 540 data reports. At a period of 1 ms each they take about half a second,
    // far longer than the 20 ms pumped below, so the transfer is still running when the test
    // looks.
    sample.payloadSize = 540 * 60;
    ASSERT_TRUE (image.open (folder.write ("slow.bin", sample.build())));
    auto slow = stationUnit (sample, "sim:a", L"SN-A");
    slow.reportPeriod = std::chrono::microseconds (1000);
    hidsim::addDevice (slow);

    StationProfile profile;
    profile.image = juce::File (image.getPath());
    StationSession session (image, profile, std::nullopt, listener);
    session.start();
    // Waits for the writing state so that the request to end arrives in the middle of a transfer.
    // The list is tested for being empty first, because the first slot is read right after.
    ASSERT_TRUE (pumpUntil ([&] { return ! session.getSlots().empty() && session.getSlots()[0].state == State::writing; }));

    bool ended = false;
    // The call returns while the transfer goes on, and the callback comes later, while messages
    // are pumped. The unit must therefore end as passed with all 540 reports received.
    session.endWhenDone ([&] { ended = true; });
    pumpFor (20);
    EXPECT_FALSE (ended) << "a transfer runs";
    ASSERT_TRUE (pumpUntil ([&] { return ended; }));
    EXPECT_EQ (session.getSlots()[0].state, State::passed);
    EXPECT_EQ (dataReportsReceivedBy ("sim:a"), 60u * 9u) << "the whole image, not cut short";
}

TEST_F (StationSessionTest, AUnitNotReadyYetIsTriedAgainWithinTheSettleTime)
{
    struct Case
    {
        int settleSeconds;
        State state;          ///< once the unit opens
        int failed;
    };

    // A unit that refuses to be opened at first (its node is not ready, or not yet open to
    // this user), then opens.
    const Case cases[] { { 0, State::failed, 1 }, { 60, State::passed, 0 } };

    for (auto& c : cases)
    {
        SCOPED_TRACE ("settle " + juce::String (c.settleSeconds));
        // The fixture clears the units once per test, but both cases use "sim:a", so each has to
        // begin with none. The previous case's session has already been destroyed at the end of
        // its loop pass.
        hidsim::reset();
        auto notReady = stationUnit (sample, "sim:a", L"SN-A");
        notReady.refuseOpen = true;
        hidsim::addDevice (notReady);

        StationProfile profile;
        profile.image = juce::File (image.getPath());
        profile.settleSeconds = c.settleSeconds;
        StationSession session (image, profile, std::nullopt, listener);
        session.start();
        // Lets the first attempt meet the refusal before the unit becomes ready. If the unit were
        // replaced too early, it could open at once and the case with no settle time would pass
        // instead of failing.
        pumpFor (300);

        // Added under the same path with no removal, so to the session it is the same unit and not
        // a new arrival. With 0 seconds the failure is final and stands; with 60 the unit is tried
        // again and passes.
        hidsim::addDevice (stationUnit (sample, "sim:a", L"SN-A"));   // ready now, never unplugged
        session.look();
        ASSERT_TRUE (pumpUntil ([&] { return allSettled (session, 1); }));
        // Keeps pumping after the slot has settled, to catch a late retry that would change the
        // state or the counters.
        pumpFor (100);
        EXPECT_EQ (session.getSlots()[0].state, c.state) << session.getSlots()[0].resultName;
        EXPECT_EQ (session.getCounters().failed, c.failed);
        // One unit ends in exactly one counter: 1 - 1 = 0 passes without settle time, 1 - 0 = 1
        // with it.
        EXPECT_EQ (session.getCounters().passed, 1 - c.failed);
    }
}

TEST (StationTile, EveryStateHasItsWordAndAFailureItsCause)
{
    struct Case
    {
        State state;
        const char* result;
        const char* word;
        const char* cause;
    };

    // Unmapped keys show what is looked up.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings ("language: Test\n\"station.cause.write_failed\"=\"Writing failed.\"\n", false));
    // Only "write_failed" has a text in the mapping above. A result without one, such as
    // "novel_result", is shown by its bare name and not as a lookup key, while notAllowed has a
    // fixed cause that needs no result.
    const Case cases[] {
        { State::waiting,    "",             "station.waiting",    "" },
        { State::finishing,  "",             "station.finishing",  "" },
        { State::passed,     "success",      "station.pass",       "" },
        { State::failed,     "write_failed", "station.fail",       "Writing failed." },
        { State::failed,     "novel_result", "station.fail",       "novel_result" },
        { State::upToDate,   "up_to_date",   "station.upToDate",   "" },
        { State::notAllowed, "",             "station.notAllowed", "station.cause.notAllowed" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.word);
        StationSession::Slot slot;
        slot.state = c.state;
        slot.resultName = c.result;
        EXPECT_EQ (StationTile::stateWord (slot), c.word);
        EXPECT_EQ (StationTile::causeLine (slot), c.cause);
    }

    // The mapping is global, so it is taken away again for the tests that follow. The loop uses
    // EXPECT, which does not return on a failure, so this line is still reached.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}

TEST_F (StationSessionTest, UnitsSharingASerialAreEachWrittenOnceAndOneUnitIsOneTarget)
{
    // Two units with the same placeholder serial, and one unit with a keyboard collection
    // beside its vendor interface (one serial, no port).
    hidsim::addDevice (stationUnit (sample, "sim:1", L"000000000000"));
    hidsim::addDevice (stationUnit (sample, "sim:2", L"000000000000"));
    auto keyboard = stationUnit (sample, "sim:3-keyboard", L"0042");
    // Usage page 1 with usage 6 is the HID standard's keyboard, which makes this entry a different
    // collection from the vendor one with the same serial.
    keyboard.usagePage = 0x0001;
    keyboard.usage = 6;
    auto vendor = stationUnit (sample, "sim:3-vendor", L"0042");
    vendor.interfaceNumber = 1;
    hidsim::addDevice (keyboard);
    hidsim::addDevice (vendor);

    StationProfile profile;
    profile.image = juce::File (image.getPath());
    std::optional<StationLog> stationLog;
    stationLog.emplace (log);
    ASSERT_TRUE (stationLog->open().wasOk());

    StationSession session (image, profile, std::move (stationLog), listener);
    session.start();
    // Four devices were added but three slots are expected: one for each of the two units that
    // share a serial, and one for the keyboard and vendor pair together.
    ASSERT_TRUE (pumpUntil ([&] { return allSettled (session, 3); })) << session.getSlots().size();

    for (auto& slot : session.getSlots())
        EXPECT_EQ (slot.state, State::passed) << slot.name << " " << slot.resultName;

    for (const auto* path : { "sim:1", "sim:2", "sim:3-vendor" })
        EXPECT_EQ (dataReportsReceivedBy (path), 6u * 9u) << path << " written once";

    EXPECT_EQ (dataReportsReceivedBy ("sim:3-keyboard"), 0u) << "the keyboard collection was written";

    juce::StringArray written;

    for (auto& row : logRows())
        written.add (row[1] + " " + row[6]);

    // Transfers may finish in any order, so the rows are sorted before they are compared.
    written.sort (false);
    EXPECT_EQ (written, juce::StringArray ({ "sim:1 success", "sim:2 success", "sim:3-vendor success" }));

    // Looking again takes none of them again, nor once one of the two with the serial has left.
    for (int i = 0; i < 3; ++i)
        session.look();

    // With its twin gone, the serial of "sim:1" is no longer shared. The unit must still be
    // recognised as the one already written, even though what tells it apart has changed.
    hidsim::removeDevice ("sim:2");
    session.look();
    session.look();
    pumpFor (50);
    EXPECT_EQ (dataReportsReceivedBy ("sim:1"), 6u * 9u) << "the unit left alone was taken again";
    EXPECT_EQ (logRows().size(), 3u);
}

TEST_F (StationSessionTest, EveryUnitIsWrittenFromTheImageCheckedAtTheStart)
{
    StationProfile profile;
    profile.image = juce::File (image.getPath());
    StationSession session (image, profile, std::nullopt, listener);
    session.start();

    // The file is gone (or replaced) once the station runs: nothing reads it again.
    ASSERT_TRUE (juce::File (image.getPath()).replaceWithText ("not an image any more"));

    // Both units arrive after the file was overwritten, so a session that read it again for either
    // of them could not write a valid image.
    hidsim::addDevice (stationUnit (sample, "sim:a", L"SN-A"));
    hidsim::addDevice (stationUnit (sample, "sim:b", L"SN-B"));
    session.look();
    ASSERT_TRUE (pumpUntil ([&] { return allSettled (session, 2); }));

    for (const auto* serial : { "SN-A", "SN-B" })
        EXPECT_EQ (slotNamed (session, serial)->state, State::passed) << serial;

    // Compares the full list of reports, not just the data ones, so both units got identical
    // bytes. Two empty lists would be equal as well; the count of 54 below rules that out.
    EXPECT_EQ (hidsim::state ("sim:a").reports, hidsim::state ("sim:b").reports);
    EXPECT_EQ (dataReportsReceivedBy ("sim:a"), 6u * 9u);
}
