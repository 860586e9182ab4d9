/*
 * Runs UnitUpdate against simulated HID devices, from opening the device through the transfer to
 * the wait for the unit and its version check. A UnitRecorder keeps what the update tells and lets
 * a case act at a chosen moment, while pumpUntil runs the message loop until the update has ended.
 * The simulator's devices and their recorded reports are global, so each run starts with
 * hidsim::reset() and the tests leave it empty. The last two tests check the rules the update
 * rests on: how a unit is recognised again, and who may hold a device.
 */
#include "update/ImageFiles.h"
#include "update/UnitUpdate.h"
#include "device/DeviceClaim.h"
#include "update/UnitIdentity.h"
#include "ui/MessageLoop.h"

#include <HidSim.h>
#include <SampleImage.h>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace
{

using Cause = UnitUpdate::Cause;
using Phase = UnitUpdate::Phase;

/// The device an image names, at `path`, with a serial of its own.
hidsim::DeviceConfig deviceFor (const hidsim::SampleImage& image, const std::string& path, const std::wstring& serial = L"UNIT-1")
{
    hidsim::DeviceConfig device;
    device.vendorId = image.vendorId;
    device.productId = image.productId;
    device.manufacturer = L"VEK";
    device.product = L"Sample Device";
    device.path = path;
    device.serialNumber = serial;
    // Older than the samples' 2.1.0, so that by default there is something to update.
    device.versionText = "2.0.9";
    // What the device answers once it has been updated. A case that clears it gets a device that
    // still reports its old version after the transfer.
    device.updatedVersionText = image.version;
    return device;
}

// Port and serialShared keep their defaults, so these units are recognised by their serial, and a
// test that needs a shared one marks it itself.
HidDeviceDescription describe (const hidsim::DeviceConfig& config)
{
    HidDeviceDescription d;
    d.vendorId = config.vendorId;
    d.productId = config.productId;
    d.path = config.path;
    d.serial = juce::String (config.serialNumber.c_str());
    return d;
}

std::size_t dataReportsOf (const std::string& path)
{
    std::size_t count = 0;

    // Version requests have 'V' in byte 1 and are not counted. The size is checked first, because
    // a report of one byte has no byte 1.
    for (auto& report : hidsim::state (path).reports)
        count += report.size() > 1 && report[1] == 0x01 ? 1u : 0u;

    return count;
}

/// What a unit update told, and a hook to act at a given moment of it.
struct UnitRecorder final : public UnitUpdate::Listener
{
    // Each event is stored before its hook runs, so a hook that stops the update already finds the
    // new value in the recorder.
    void unitPhaseChanged (UnitUpdate& u, Phase p) override       { phases.push_back (p); if (onPhase) onPhase (u, p); }
    void unitProgress (UnitUpdate& u, juce::int64 done, juce::int64) override { lastBytes = done; if (onProgress) onProgress (u); }
    void unitFinishing (UnitUpdate& u, int) override              { if (onFinishing) onFinishing (u); }
    void unitEnded (UnitUpdate&, const UnitUpdate::Outcome& o) override { outcome = o; }

    std::vector<Phase> phases;
    juce::int64 lastBytes = 0;
    // Empty until the update has ended, which tells "no outcome yet" from any outcome.
    std::optional<UnitUpdate::Outcome> outcome;
    std::function<void (UnitUpdate&, Phase)> onPhase;
    std::function<void (UnitUpdate&)> onProgress, onFinishing;
};

} // namespace

TEST (UnitUpdate, EveryOutcomeFromTheTypedEvents)
{
    struct Case
    {
        const char* name;
        // Runs before the image is built and the device is added, so it can change either of them
        // as well as the options.
        std::function<void (hidsim::SampleImage&, hidsim::DeviceConfig&, UnitUpdate::Options&)> setUp;
        std::function<void (UnitRecorder&)> act;      ///< hooks into the run
        bool stopBeforeStart, stopRightAfterStart, heldByAnotherWriter;
        Cause cause;
        std::size_t dataReports;                  ///< SIZE_MAX: some, fewer than the whole image
        juce::String versionAfter;
    };

    const auto none = [] (hidsim::SampleImage&, hidsim::DeviceConfig&, UnitUpdate::Options&) {};
    const auto nothing = [] (UnitRecorder&) {};
    // A marker no real count can reach, for the case where the moment of the stop decides how many
    // reports went out.
    constexpr auto some = std::numeric_limits<std::size_t>::max();

    // The whole image is 36 data reports: a block of 540 bytes takes 9 reports of 60 payload
    // bytes, and there are 4 blocks. Cases refused before writing expect 0. An empty versionAfter
    // means that no version was learned, be it because none was asked for, the unit did not
    // answer, or the run ended sooner.
    const Case cases[] {
        { "verified",             none, nothing, false, false, false, Cause::success,   36, "2.1.0" },
        { "format 0, no check",   [] (auto& i, auto&, auto&) { i.formatVersion = 0; }, nothing, false, false, false, Cause::success, 36, "" },
        { "check switched off",   [] (auto&, auto&, auto& o) { o.verify = false; },    nothing, false, false, false, Cause::success, 36, "" },
        { "other version",        [] (auto&, auto& d, auto&) { d.updatedVersionText.clear(); }, nothing, false, false, false, Cause::otherVersion, 36, "2.0.9" },
        { "not back",             [] (auto&, auto& d, auto&) { d.answersVersion = false; }, nothing, false, false, false, Cause::notBack, 36, "" },
        { "up to date",           [] (auto&, auto& d, auto&) { d.versionText = "2.1.0"; }, nothing, false, false, false, Cause::upToDate, 0, "" },
        { "up to date, reinstall", [] (auto&, auto& d, auto& o) { d.versionText = "2.1.0"; o.reinstall = true; }, nothing, false, false, false, Cause::success, 36, "2.1.0" },
        { "older image",          [] (auto&, auto& d, auto&) { d.versionText = "3.0.0"; }, nothing, false, false, false, Cause::olderImage, 0, "" },
        { "older image, allowed", [] (auto&, auto& d, auto& o) { d.versionText = "3.0.0"; o.allowOlder = true; }, nothing, false, false, false, Cause::success, 36, "2.1.0" },
        { "no access",            [] (auto&, auto&, auto& o) { o.mayOpen = [] (const juce::String&) { return false; }; }, nothing, false, false, false, Cause::noAccess, 0, "" },
        { "refused open",         [] (auto&, auto& d, auto&) { d.refuseOpen = true; }, nothing, false, false, false, Cause::cannotOpen, 0, "" },
        { "write fails",          [] (auto&, auto& d, auto&) { d.failAtReport = 10; d.failCount = 5; }, nothing, false, false, false, Cause::writeFailed, 10, "" },
        { "gone while writing",   [] (auto&, auto& d, auto&) { d.vanishAfterReport = 20; }, nothing, false, false, false, Cause::writeFailed, 20, "" },
        // Erasing a sector: one report waits 2.5 s, inside the write timeout; it goes out once.
        { "a report held off 2.5 s", [] (auto&, auto& d, auto&) { d.stallAtReport = 10; d.stallMs = 2500; }, nothing, false, false, false, Cause::success, 36, "2.1.0" },
        { "stops taking reports", [] (auto&, auto& d, auto&) { d.stallAtReport = 10; d.stallMs = -1; }, nothing, false, false, false, Cause::deviceStalled, 10, "" },
        { "another writer",       none, nothing, false, false, true,  Cause::deviceBusy, 0, "" },
        { "stop before start",    none, nothing, true,  false, false, Cause::stoppedBeforeWriting, 0, "" },
        // The stop comes before the write thread has begun: it must not be lost.
        { "stop right after start", none, nothing, false, true, false, Cause::stoppedBeforeWriting, 0, "" },
        { "stop while writing",   [] (auto&, auto& d, auto&) { d.reportPeriod = std::chrono::milliseconds (2); },
                                  // The first count (0, as the device opens) may come before any block.
                                  [] (UnitRecorder& r) { r.onProgress = [&r] (UnitUpdate& u) { if (r.lastBytes > 0) u.stop(); }; },
                                  false, false, false, Cause::stopped, some, "" },
        { "stop while finishing", [] (auto& i, auto&, auto&) { i.postUpdateDelaySeconds = 30; },
                                  [] (UnitRecorder& r) { r.onFinishing = [] (UnitUpdate& u) { u.stop(); }; },
                                  false, false, false, Cause::stoppedFinishing, 36, "" },
        { "stop while waiting for the unit", [] (auto&, auto& d, auto&) { d.answersVersion = false; },
                                  [] (UnitRecorder& r) { r.onPhase = [] (UnitUpdate& u, Phase p) { if (p == Phase::waitingForUnit) u.stop(); }; },
                                  false, false, false, Cause::stoppedVerifying, 36, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Removes the previous case's device and its reports, which would otherwise be counted
        // again under the same path.
        hidsim::reset();
        testsupport::TempFolder folder;

        hidsim::SampleImage sample;
        sample.version = "2.1.0";
        sample.payloadSize = 540 * 4;
        auto config = deviceFor (sample, "sim:unit");
        UnitUpdate::Options options;
        // Short, because the case of a unit that never answers has to wait all of it.
        options.verificationTimeoutMs = 500;
        options.mayOpen = [] (const juce::String&) { return true; };
        // After the defaults, so a case can override them, and before the lines below, which
        // derive from what it changed: format 0 turns versionAsked off, and the "up to date" case
        // makes versionBefore 2.1.0.
        c.setUp (sample, config, options);
        options.versionAsked = sample.formatVersion == 2;
        options.versionBefore = config.versionText;
        hidsim::addDevice (config);

        FirmwareImage image;
        ASSERT_TRUE (image.open (folder.write ("image.bin", sample.build())));

        // Declared outside the if so that the other writer holds the device for the whole run and
        // lets go only at the end of the case.
        std::optional<DeviceWriteLock> otherWriter;

        if (c.heldByAnotherWriter)
            otherWriter.emplace (config.path);

        UnitRecorder recorder;
        c.act (recorder);

        {
            // The block ends the update's life before the reports and open handles are counted.
            // The recorder is declared outside it, since the update calls it and the outcome is
            // read again afterwards.
            UnitUpdate update (image, describe (config), options, recorder);

            // start() is still called after this stop: the update must remember it and end without
            // writing.
            if (c.stopBeforeStart)
                update.stop();

            update.start();

            if (c.stopRightAfterStart)
                update.stop();

            ASSERT_TRUE (pumpUntil ([&] { return update.hasEnded(); }));
            // The checks below read the outcome through the optional, so the test must not go on
            // without one.
            ASSERT_TRUE (recorder.outcome.has_value());
            EXPECT_EQ (recorder.outcome->cause, c.cause);
            EXPECT_EQ (recorder.outcome->versionAfter, c.versionAfter);
            // The total is known from the image, so it is 2160 even when nothing was written.
            EXPECT_EQ (recorder.outcome->bytesTotal, 540 * 4);
            // The version before is told only when versions are compared at all; for format 0 it
            // stays empty although the device has one.
            EXPECT_EQ (recorder.outcome->versionBefore, options.versionAsked ? options.versionBefore : juce::String());
        }

        const auto written = dataReportsOf (config.path);

        if (c.dataReports == some)
        {
            // Where the stop lands varies, so only the limits are fixed: something was written,
            // but not everything.
            EXPECT_GT (written, 0u);
            EXPECT_LT (written, 36u);
            // A block counts once all 9 of its reports are out. If 18 reports were written, 18 / 9
            // = 2 blocks, or 1080 bytes, are done.
            EXPECT_EQ (recorder.outcome->bytesDone, (juce::int64) (written / 9) * 540) << "whole blocks only";
        }
        else
        {
            EXPECT_EQ (written, c.dataReports);
            // The division drops a block that was begun but not finished: a failure after 10
            // reports leaves 540 bytes done, and after 20 reports 1080.
            EXPECT_EQ (recorder.outcome->bytesDone, (juce::int64) (c.dataReports / 9) * 540);
        }

        EXPECT_EQ (hidsim::state (config.path).openHandles, 0) << "the device is closed at the end";
    }

    hidsim::reset();
}

TEST (UnitUpdate, AfterItsUpdateTheSameUnitIsFollowedToWhereverItComesBack)
{
    struct Case
    {
        const char* name;
        // UNIT-1 is the written unit's serial; any other makes the arriving device a different
        // unit, wherever it appears.
        std::wstring serialBack;      ///< the serial of the device that appears after the transfer
        std::string pathBack;         ///< where it appears
        bool writtenUnitReturns;      ///< the written unit comes back at "sim:b" too
        Cause cause;
        juce::String versionAfter;
        juce::String foundAt;
    };

    // In the first case the serial leads to a new node. In the second the node is the same but the
    // serial is not, so the node alone must not count. In the third both are present, and the
    // search must pass over the one at the old node.
    const Case cases[] {
        // Linux gives a restarted unit the lowest free node: it may come back elsewhere.
        { "the unit at another node",                  L"UNIT-1", "sim:b", false, Cause::success, "2.1.0", "sim:b" },
        // Another unit takes the node the written one left; the written one never returns.
        { "another unit at the written unit's node",   L"UNIT-2", "sim:a", false, Cause::notBack, "", "sim:a" },
        { "another unit first, then the written one",  L"UNIT-2", "sim:a", true,  Cause::success, "2.1.0", "sim:b" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        hidsim::reset();
        testsupport::TempFolder folder;

        hidsim::SampleImage sample;
        sample.version = "2.1.0";
        sample.payloadSize = 540 * 2;
        const auto written = deviceFor (sample, "sim:a");
        hidsim::addDevice (written);

        FirmwareImage image;
        ASSERT_TRUE (image.open (folder.write ("image.bin", sample.build())));

        UnitUpdate::Options options;
        options.verificationTimeoutMs = 1500;
        options.mayOpen = [] (const juce::String&) { return true; };
        // The first test derives these two from the sample and the device; here they are fixed,
        // since every case writes a format with a version check.
        options.versionAsked = true;
        options.versionBefore = "2.0.9";

        UnitRecorder recorder;
        // The restart is played inside the phase callback: the old node is gone and the new
        // devices are there when the callback returns. The captured locals are declared before the
        // update and so outlive it.
        recorder.onPhase = [&] (UnitUpdate&, Phase p)
        {
            if (p != Phase::waitingForUnit)
                return;

            // The unit restarts: it leaves, and a device (not always the same unit) appears.
            hidsim::removeDevice ("sim:a");
            auto other = deviceFor (sample, c.pathBack, c.serialBack);
            // A stranger reports 2.0.9. If it were asked for the written unit, the outcome would
            // be otherVersion and not notBack, so the mistake would show.
            other.versionText = "2.0.9";
            // The arriving device is not going to be updated, so it needs no version for
            // afterwards.
            other.updatedVersionText.clear();

            // Only the written unit returns with the new version, as after a real restart.
            if (c.serialBack == written.serialNumber)
                other.versionText = "2.1.0";

            hidsim::addDevice (other);

            if (c.writtenUnitReturns)
            {
                // deviceFor gives it UNIT-1 by default, so this is the written unit, now at a node
                // it never had.
                auto back = deviceFor (sample, "sim:b");
                back.versionText = "2.1.0";
                hidsim::addDevice (back);
            }
        };

        UnitUpdate update (image, describe (written), options, recorder);
        update.start();
        ASSERT_TRUE (pumpUntil ([&] { return update.hasEnded(); }));

        EXPECT_EQ (recorder.outcome->cause, c.cause);
        EXPECT_EQ (recorder.outcome->versionAfter, c.versionAfter);

        if (c.cause == Cause::success)
        {
            // The outcome's unit must carry the node where it was found again, not "sim:a", where
            // it was written.
            EXPECT_EQ (recorder.outcome->unit.path, c.foundAt);
        }

        // The other unit (serial UNIT-2) is never asked on the written unit's behalf.
        if (c.serialBack != written.serialNumber)
        {
            // Byte 1 of a version request is 'V'. The simulator keeps the reports each path was
            // sent, so a single request to the stranger is found here even if its answer was not
            // used.
            for (auto& report : hidsim::state (c.pathBack).reports)
                EXPECT_NE (report[1], 'V') << "a unit with another serial was asked for the written unit's version";
        }
    }

    hidsim::reset();
}

TEST (UnitUpdate, AUnitWhoseSerialAnotherSharesIsFollowedAtItsNodeOnly)
{
    struct Case
    {
        const char* name;
        std::string pathBack;   ///< where the written unit comes back after its restart
        Cause cause;
        // Tells a unit that simply stayed away from one that may be back but cannot be told from
        // others with its serial.
        bool indistinct;
    };

    const Case cases[] {
        { "back at its node",                           "sim:a", Cause::success, false },
        // Another node with the shared serial may be any unit: it is not asked.
        { "back elsewhere, beside another with its serial", "sim:c", Cause::notBack, true },
    };

    const std::wstring shared (L"000000000000");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        hidsim::reset();
        testsupport::TempFolder folder;

        hidsim::SampleImage sample;
        sample.version = "2.1.0";
        sample.payloadSize = 540 * 2;
        const auto written = deviceFor (sample, "sim:a", shared);
        auto other = deviceFor (sample, "sim:b", shared);
        // The neighbour already runs the new version, so taking it for the written unit would turn
        // the result into a false success.
        other.versionText = "2.1.0";
        hidsim::addDevice (written);
        hidsim::addDevice (other);

        FirmwareImage image;
        ASSERT_TRUE (image.open (folder.write ("image.bin", sample.build())));

        UnitUpdate::Options options;
        options.verificationTimeoutMs = 1500;
        options.mayOpen = [] (const juce::String&) { return true; };

        UnitRecorder recorder;
        recorder.onPhase = [&] (UnitUpdate&, Phase p)
        {
            if (p != Phase::waitingForUnit)
                return;

            hidsim::removeDevice ("sim:a");
            // It comes back with the new version, so in the second case only the refusal to guess
            // between equal serials can lead to notBack.
            auto back = deviceFor (sample, c.pathBack, shared);
            back.versionText = "2.1.0";
            hidsim::addDevice (back);
        };

        auto unit = describe (written);
        // Without the mark, an equal serial and no port would be enough, and the update would
        // follow the serial to "sim:b" or "sim:c".
        unit.serialShared = true;   // as the search marks it
        UnitUpdate update (image, unit, options, recorder);
        update.start();
        ASSERT_TRUE (pumpUntil ([&] { return update.hasEnded(); }));

        EXPECT_EQ (recorder.outcome->cause, c.cause);
        EXPECT_EQ (recorder.outcome->indistinct, c.indistinct);

        // The path where the unit came back is left out, because at its own node it is rightly
        // asked. In the second case that leaves out "sim:c"; there the expected notBack shows that
        // its 2.1.0 was not accepted.
        for (const auto* path : { "sim:b", "sim:c" })
            if (path != c.pathBack)
                for (auto& report : hidsim::state (path).reports)
                    EXPECT_NE (report[1], 'V') << path << ", another unit with the serial, was asked for the written unit's version";
    }

    hidsim::reset();
}

TEST (UnitUpdate, TheUnitIsAskedForItsVersionOnlyOnceTheWriterHasLetItGo)
{
    // The write thread tells the finish while it still holds the device. A version request
    // sent before it lets go is refused, and with one look before the deadline the written
    // unit would be reported as not back. The race is short: it is run several times.
    testsupport::TempFolder folder;
    hidsim::SampleImage sample;
    sample.version = "2.1.0";
    // A single block, 9 data reports, keeps the twenty runs short.
    sample.payloadSize = 540;
    FirmwareImage image;
    ASSERT_TRUE (image.open (folder.write ("image.bin", sample.build())));

    for (int run = 0; run < 20; ++run)
    {
        SCOPED_TRACE (run);
        // The image is shared by all runs, but the device must be new each time: after one run it
        // would already report 2.1.0.
        hidsim::reset();
        const auto config = deviceFor (sample, "sim:unit");
        hidsim::addDevice (config);

        UnitUpdate::Options options;
        options.verificationTimeoutMs = 300;   // the first look is the only one
        options.mayOpen = [] (const juce::String&) { return true; };

        // Stays empty if the phase was never reached, which must not pass for "not free"; it is
        // checked before it is read.
        std::optional<bool> freeWhenLooked;
        UnitRecorder recorder;
        recorder.onPhase = [&] (UnitUpdate&, Phase p)
        {
            // Tries the claim a version request would need, which is busy while a writer holds the
            // device. The claim is a temporary and ends with this statement, so it is not in the
            // way when the update itself asks.
            if (p == Phase::waitingForUnit)
                freeWhenLooked = DeviceClaim (config.path, DeviceClaim::Purpose::query).isHeld();
        };

        UnitUpdate update (image, describe (config), options, recorder);
        update.start();
        ASSERT_TRUE (pumpUntil ([&] { return update.hasEnded(); }));
        ASSERT_TRUE (freeWhenLooked.has_value());
        EXPECT_TRUE (*freeWhenLooked) << "the writer still held the device when the unit was looked for";
        // With time for one look only, success also shows that the real request was not refused.
        EXPECT_EQ (recorder.outcome->cause, Cause::success);
    }

    hidsim::reset();
}

TEST (UnitIdentity, PortThenSerialThenNode)
{
    // An empty port or serial means that it is not known.
    const auto unit = [] (const char* path, const char* port, const char* serial)
    {
        HidDeviceDescription d;
        d.path = path;
        d.port = port;
        d.serial = serial;
        return d;
    };

    struct Case { const char* name; HidDeviceDescription known, candidate; bool same; };
    // A known port decides before the node: the same port at another node matches, another port at
    // the same node does not. Two different serials rule a match out even on one port. Without
    // ports the serial decides, and a candidate that lacks the known port or serial is refused
    // even at the same node. The node counts only when neither is known.
    const Case cases[] {
        { "same port, other node",         unit ("/dev/hidraw3", "1-2", ""),  unit ("/dev/hidraw4", "1-2", ""),  true },
        { "other port, same node",         unit ("/dev/hidraw3", "1-2", ""),  unit ("/dev/hidraw3", "1-3", ""),  false },
        { "same port, other serial",       unit ("/dev/hidraw3", "1-2", "A"), unit ("/dev/hidraw3", "1-2", "B"), false },
        { "same serial, no ports",         unit ("/dev/hidraw3", "", "A"),    unit ("/dev/hidraw5", "", "A"),    true },
        { "serial known, candidate none",  unit ("/dev/hidraw3", "", "A"),    unit ("/dev/hidraw3", "", ""),     false },
        { "nothing known, same node",      unit ("/dev/hidraw3", "", ""),     unit ("/dev/hidraw3", "", ""),     true },
        { "nothing known, other node",     unit ("/dev/hidraw3", "", ""),     unit ("/dev/hidraw4", "", ""),     false },
        { "port known, candidate has none", unit ("/dev/hidraw3", "1-2", ""), unit ("/dev/hidraw3", "", ""),     false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UnitIdentity::maybeSameUnit (c.known, c.candidate), c.same) << c.name;

    // Of two that may be the unit, the one at its node; of two elsewhere, neither.
    const auto known = unit ("/dev/hidraw3", "", "A");
    // Both candidates match by serial; the second is also at the known node, so its index 1 is
    // returned although it comes later.
    EXPECT_EQ (UnitIdentity::findSameUnit (known, { unit ("/dev/hidraw5", "", "A"), unit ("/dev/hidraw3", "", "A") }), 1);
    // Two equal matches and neither at the node: choosing the first could mean the wrong unit, so
    // none is returned.
    EXPECT_EQ (UnitIdentity::findSameUnit (known, { unit ("/dev/hidraw5", "", "A"), unit ("/dev/hidraw6", "", "A") }), -1);
    EXPECT_EQ (UnitIdentity::findSameUnit (known, { unit ("/dev/hidraw5", "", "B") }), -1);

    // The key uses the first thing known, in the order port, serial, node. The prefix keeps a port
    // and a serial with the same text apart.
    EXPECT_EQ (UnitIdentity::keyOf (unit ("/dev/hidraw3", "1-2", "A")), "port:1-2");
    EXPECT_EQ (UnitIdentity::keyOf (unit ("/dev/hidraw3", "", "A")), "serial:A");
    EXPECT_EQ (UnitIdentity::keyOf (unit ("/dev/hidraw3", "", "")), "path:/dev/hidraw3");
}

TEST (DeviceClaim, TheProgramsOwnVersionRequestDelaysItsWriterAndNeverMakesItBusy)
{
    const juce::String path ("sim:claimed");
    // Held through a pointer so that it can be released in the middle of the test, while the
    // writer is waiting.
    auto query = std::make_unique<DeviceClaim> (path, DeviceClaim::Purpose::query);
    ASSERT_TRUE (query->isHeld());

    EXPECT_EQ (DeviceClaim (path, DeviceClaim::Purpose::query).getResult(), DeviceClaim::Result::busy)
        << "a second request does not ask a device that is being asked";

    // -1 stands for "no answer yet". It is atomic because the writer's thread sets it while this
    // one reads it.
    std::atomic<int> writerResult { -1 };
    std::thread writer ([&]
    {
        // The claim lives only inside the thread's function, so after join() the path is free
        // again for the claims below.
        const DeviceClaim claim (path, DeviceClaim::Purpose::write);
        writerResult = (int) claim.getResult();
    });

    // The writer waits for the request rather than giving up as busy.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    // A writer that gave up as busy would have stored its result by now.
    EXPECT_EQ (writerResult.load(), -1);
    // The request must end before the join: the writer waits for it, and joining first would leave
    // both threads waiting.
    query.reset();
    writer.join();
    EXPECT_EQ (writerResult.load(), (int) DeviceClaim::Result::acquired);

    // Two writers of one device: the second is refused at once.
    const DeviceClaim first (path, DeviceClaim::Purpose::write);
    // Held to the end of the test, so both claims below meet a device that is being written.
    // Unlike a request, a writer is not waited for.
    ASSERT_TRUE (first.isHeld());
    EXPECT_EQ (DeviceClaim (path, DeviceClaim::Purpose::write).getResult(), DeviceClaim::Result::busy);
    EXPECT_EQ (DeviceClaim (path, DeviceClaim::Purpose::query).getResult(), DeviceClaim::Result::busy)
        << "a device being written is not asked";
}
