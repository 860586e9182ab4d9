/*
 * Drives UpdateSession against simulated HID devices and checks what a caller can observe: the
 * steps shown, the reports that reached a device, and the verdicts afterwards. Each test resets
 * the simulator, builds an image, adds devices made to match it, opens the image in a session and
 * pumps the message loop until the session is idle. The simulator's state is shared by the whole
 * process, so the resets keep device paths and report counts from leaking between cases.
 * StepRecorder listens in some tests; the others query the session directly.
 */
#include "update/ImageFiles.h"
#include "update/UpdateSession.h"
#include "ui/MessageLoop.h"

#include <HidSim.h>
#include <SampleImage.h>

#include <gtest/gtest.h>

#include <optional>

namespace
{

/// The steps a session showed, in order.
struct StepRecorder final : public UpdateSession::Listener
{
    // Repeats are kept, because the busy case below expects the same step twice in a row.
    void stepShown (int step) override                                   { steps.push_back (step); }
    void deviceStatusChanged (const UpdateSession::DeviceStatus& s) override { statuses.push_back (s.kind); }

    std::vector<int> steps;
    std::vector<UpdateSession::DeviceStatus::Kind> statuses;
};

/// The device an image names, at `path`.
hidsim::DeviceConfig deviceFor (const hidsim::SampleImage& image, const std::string& path)
{
    // The ids are copied from the image so that the session recognises the device as its target.
    // Two devices made from one image differ only in their path, which the choice test relies on.
    hidsim::DeviceConfig device;
    device.vendorId = image.vendorId;
    device.productId = image.productId;
    device.manufacturer = L"VEK";
    device.product = L"Sample Device";
    device.path = path;
    return device;
}

} // namespace

TEST (UpdateSession, StepsOfAWholeUpdateWithoutAnyWindow)
{
    using Failure = UpdateSession::Failure;

    // One row per outcome: what goes wrong, then everything that must be seen afterwards. The
    // expected report count shows how far the transfer got before it stopped.
    struct Case
    {
        const char* name;
        // Applied to the configuration before the device is added, so the fault is in place when
        // the session first sees it.
        std::function<void (hidsim::DeviceConfig&)> fault;
        bool heldByAnotherUpdate;
        std::vector<int> steps;
        Failure failure;
        std::size_t dataReports;
    };

    const auto none = [] (hidsim::DeviceConfig&) {};

    // A refused open fails after "starting" but before "writing", so no report arrives. A busy
    // device fails even earlier, without "starting". The other two failures happen mid-transfer
    // and leave 10 and 20 of the 36 reports behind.
    const Case cases[] {
        { "success",           none,                                                              false, { readyToUpdate, starting, writing, finished }, Failure::none,        36 },
        { "write failure",     [] (hidsim::DeviceConfig& d) { d.failAtReport = 10; d.failCount = 5; }, false, { readyToUpdate, starting, writing, failed }, Failure::writeFailed, 10 },
        { "refused open",      [] (hidsim::DeviceConfig& d) { d.refuseOpen = true; },             false, { readyToUpdate, starting, failed },            Failure::cannotOpen,  0 },
        { "device gone at 20", [] (hidsim::DeviceConfig& d) { d.vanishAfterReport = 20; },        false, { readyToUpdate, starting, writing, failed },   Failure::writeFailed, 20 },
        // Each attempt tells (the second start below too).
        { "device busy",       none,                                                              true,  { readyToUpdate, failed, failed },              Failure::deviceBusy,  0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        hidsim::reset();
        testsupport::TempFolder folder;

        hidsim::SampleImage image;
        // Format 0 involves no version request, so the reports counted below are data alone.
        image.formatVersion = 0;
        // 2160 bytes give the 36 reports of the success row, which is 60 bytes a report.
        image.payloadSize = 540 * 4;
        auto device = deviceFor (image, "sim:session");
        c.fault (device);
        hidsim::addDevice (device);

        UpdateSession session;
        StepRecorder recorder;
        session.addListener (&recorder);

        // Another program writing the device holds its lock.
        std::optional<DeviceWriteLock> otherUpdate;

        // Must be taken before start() and stay held to the end of the case: both start attempts
        // and the lock check at the end depend on it.
        if (c.heldByAnotherUpdate)
            otherUpdate.emplace (device.path);

        ASSERT_TRUE (session.openImage (folder.write ("image.bin", image.build())));
        EXPECT_EQ (session.start(), ! c.heldByAnotherUpdate);
        // While an update runs, the second call is refused without showing a step, so the running
        // cases list no extra entry. In the busy case nothing is running, so this call is a fresh
        // attempt and adds the second "failed".
        EXPECT_FALSE (session.start()) << "one update at a time";
        EXPECT_TRUE (pumpUntil ([&] { return ! session.isUpdateRunning(); }));

        EXPECT_EQ (recorder.steps, c.steps);
        EXPECT_EQ (session.getStep(), c.steps.back());
        EXPECT_EQ (session.getFailure(), c.failure);
        EXPECT_EQ (hidsim::state (device.path).reports.size(), c.dataReports);
        // Holds for failed transfers too: whichever way the update ends, its handle must be
        // closed.
        EXPECT_EQ (hidsim::state (device.path).openHandles, 0);
        // The temporary lock probes the device and is released at the end of the statement. In the
        // busy case otherUpdate still holds the lock, so "busy" is the right answer there.
        EXPECT_EQ (DeviceWriteLock (device.path).getResult(), c.heldByAnotherUpdate ? DeviceWriteLock::Result::busy
                                                                                     : DeviceWriteLock::Result::acquired)
            << "the session let go of the device at the update's end";
        // The recorder was declared after the session and is destroyed first, so it is taken off
        // the listener list while both still exist.
        session.removeListener (&recorder);
    }

    hidsim::reset();
}

// With two equally suitable devices, an explicit choice is binding: if the chosen one disappears,
// the session finds no target instead of falling back. Writing firmware to a device the user did
// not pick would be worse than not starting.
TEST (UpdateSession, TheChosenDeviceIsWrittenAndNeverReplacedByAnother)
{
    hidsim::reset();
    testsupport::TempFolder folder;
    hidsim::SampleImage image;
    image.formatVersion = 0;
    image.payloadSize = 540 * 2;
    hidsim::addDevice (deviceFor (image, "sim:first"));
    hidsim::addDevice (deviceFor (image, "sim:second"));

    UpdateSession session;
    ASSERT_TRUE (session.openImage (folder.write ("image.bin", image.build())));

    juce::StringArray matches;
    for (auto& d : session.findMatchingDevices())
        matches.add (d.path);
    // Sorted so that the check does not depend on the order in which devices are enumerated.
    matches.sort (false);
    EXPECT_EQ (matches, juce::StringArray ({ "sim:first", "sim:second" }));

    session.chooseDevice ("sim:second");
    ASSERT_TRUE (session.start());
    ASSERT_TRUE (pumpUntil ([&] { return ! session.isUpdateRunning(); }));
    EXPECT_EQ (session.getStep(), (int) finished);
    // 1080 bytes at 60 a report make 18, so the whole payload went to the chosen device.
    EXPECT_EQ (hidsim::state ("sim:second").reports.size(), 18u);
    EXPECT_TRUE (hidsim::state ("sim:first").reports.empty());

    // The chosen device leaves: the other one is not taken in its place.
    hidsim::removeDevice ("sim:second");
    HidDeviceDescription target;
    EXPECT_FALSE (session.findTargetDevice (target));
    EXPECT_FALSE (session.start());
    EXPECT_TRUE (hidsim::state ("sim:first").reports.empty());

    // An empty path withdraws the choice, after which the one remaining match may be taken again.
    session.chooseDevice ({});
    ASSERT_TRUE (session.findTargetDevice (target));
    EXPECT_EQ (target.path, "sim:first");
    hidsim::reset();
}

TEST (UpdateSession, SearchFindsTheImagesDeviceOrReportsNone)
{
    hidsim::reset();
    testsupport::TempFolder folder;
    hidsim::SampleImage image; // format 2: the version is asked
    auto device = deviceFor (image, "sim:search");
    device.versionText = "3.1.4";

    UpdateSession session;
    StepRecorder recorder;
    session.addListener (&recorder);

    ASSERT_TRUE (session.openImage (folder.write ("image.bin", image.build())));
    EXPECT_EQ (session.getDeviceStatus().kind, UpdateSession::DeviceStatus::Kind::none);
    // The step is already there when openImage() returns, before any pumping.
    EXPECT_EQ (recorder.steps, std::vector<int> { waitingForDevice });
    // Unlike a busy device, a missing one makes start() return false without showing a step; the
    // complete step list checked at the end of this test confirms it.
    EXPECT_FALSE (session.start()) << "no device, nothing starts";

    hidsim::addDevice (device);
    // The search finishes through the message loop, so the status is read only once it is no
    // longer pending.
    session.scheduleSearch();
    ASSERT_TRUE (pumpUntil ([&] { return ! session.isSearchPending(); }));

    const auto& status = session.getDeviceStatus();
    EXPECT_EQ (status.kind, UpdateSession::DeviceStatus::Kind::found);
    EXPECT_EQ (status.device.path, "sim:search");
    EXPECT_TRUE (status.versionAsked);
    EXPECT_EQ (status.version, "3.1.4");
    EXPECT_EQ (recorder.steps, (std::vector<int> { waitingForDevice, readyToUpdate }));

    session.removeListener (&recorder);
    hidsim::reset();
}

TEST (UpdateSession, TheCheckAfterAnUpdateTellsWhatTheDeviceReports)
{
    using Verification = UpdateSession::Verification;

    // The device callback sets how the device behaves after the write; verdict and answer are what
    // the session must conclude from it. An answer is expected only where the device reported a
    // version.
    struct Case
    {
        const char* name;
        int formatVersion;
        bool verify;
        std::function<void (hidsim::DeviceConfig&)> device;
        Verification verdict;
        juce::String answer;
    };

    // The image carries 2.1.0 and the device starts at 2.0.9. A device that answers 2.0.9 again
    // gives otherVersion, whereas silence or absence gives notBack. Format 0 and a disabled check
    // both end with no verdict.
    const Case cases[] {
        { "updated",            2, true,  [] (hidsim::DeviceConfig& d) { d.updatedVersionText = "2.1.0"; }, Verification::verified,     "2.1.0" },
        { "still the old one",  2, true,  [] (hidsim::DeviceConfig&) {},                                    Verification::otherVersion, "2.0.9" },
        // The search's version request and the 18 data reports, then the device is gone.
        { "gone after writing", 2, true,  [] (hidsim::DeviceConfig& d) { d.vanishAfterReport = 19; },      Verification::notBack,      "" },
        { "never answers",      2, true,  [] (hidsim::DeviceConfig& d) { d.answersVersion = false; },      Verification::notBack,      "" },
        { "format 0",           0, true,  [] (hidsim::DeviceConfig&) {},                                    Verification::none,         "" },
        { "check switched off", 2, false, [] (hidsim::DeviceConfig&) {},                                    Verification::none,         "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        hidsim::reset();
        testsupport::TempFolder folder;

        hidsim::SampleImage image;
        image.formatVersion = c.formatVersion;
        image.version = "2.1.0";
        image.payloadSize = 540 * 2;
        auto device = deviceFor (image, "sim:verify");
        device.versionText = "2.0.9";
        c.device (device);
        hidsim::addDevice (device);

        UpdateSession session;
        StepRecorder recorder;
        session.addListener (&recorder);
        session.setVerifyAfterUpdate (c.verify);
        // Limits how long the two notBack rows wait for an answer that does not come.
        session.setVerificationTimeoutMs (300);
        ASSERT_TRUE (session.openImage (folder.write ("image.bin", image.build())));
        // The search must be over before the start: its version request is report 1, so the 18
        // data reports end at 19, exactly where the "gone after writing" device vanishes.
        ASSERT_TRUE (pumpUntil ([&] { return ! session.isSearchPending(); }));
        ASSERT_TRUE (session.start());
        // The update stops running before the check has its verdict, so both conditions are
        // needed. Where no check takes place, the verdict is not pending and the first condition
        // decides.
        ASSERT_TRUE (pumpUntil ([&] { return ! session.isUpdateRunning()
                                          && session.getVerification() != Verification::pending; }));

        EXPECT_EQ (recorder.steps.back(), (int) finished) << "the verdict of the transfer itself stays";
        EXPECT_EQ (session.getVerification(), c.verdict);
        EXPECT_EQ (session.getVerificationAnswer(), c.answer);
        session.removeListener (&recorder);
    }

    hidsim::reset();
}

TEST (UpdateSession, AnOlderImageIsToldOnlyForDottedNumbers)
{
    struct Case { const char* image; const char* device; bool older; };
    // Parts compare as numbers: 2.0.10 is newer than 2.0.9, though as text it would sort lower. A
    // missing part counts as zero, so 2.0 is older than 2.0.1 but 2.1 equals 2.1.0. If either side
    // is not purely dotted numbers, the image is not called older.
    const Case cases[] {
        { "1.9.9", "2.0.0", true }, { "2.0", "2.0.1", true }, { "2.0.10", "2.0.9", false }, { "2.1", "2.1.0", false },
        { "3.0.0", "2.9.9", false }, { "1.0-beta", "2.0.0", false }, { "1.0.0", "v2", false }, { "1.0.0", "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.image) + " on a device with " + c.device);
        hidsim::reset();
        testsupport::TempFolder folder;

        hidsim::SampleImage image;   // format 2: the device is asked
        image.version = c.image;
        auto device = deviceFor (image, "sim:older");
        device.versionText = c.device;
        hidsim::addDevice (device);

        UpdateSession session;
        ASSERT_TRUE (session.openImage (folder.write ("image.bin", image.build())));
        // The comparison needs the device's version, which is known only after the search has
        // asked for it.
        ASSERT_TRUE (pumpUntil ([&] { return ! session.isSearchPending(); }));
        EXPECT_EQ (session.isImageOlderThanDevice(), c.older);
        EXPECT_EQ (session.getStep(), (int) readyToUpdate) << "an older image may still be written";
    }

    hidsim::reset();
}
