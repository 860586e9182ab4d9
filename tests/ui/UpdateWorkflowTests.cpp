/*
 * Runs the update screen against simulated devices and compares what the user sees with what the
 * device received. A typical test registers a device, opens the screen, chooses an image file and
 * clicks start. It then pumps messages until the wanted step shows, because the transfer runs on
 * its own thread and the screen follows it by messages. The device is added before the file is
 * chosen, since choosing a file starts the search for its device. Nine reports carry one block of
 * 540 bytes, so 3 blocks make 27 data reports. With format 0 no version is asked for, so the
 * screen can be ready as soon as fileChosen returns; other images need settleSearch first.
 */
#include "ui/ScreenTestSupport.h"
#include "ui/StepTextFit.h"

#include "device/DeviceWriteLock.h"
#include "device/NodeAccess.h"
#include "update/ImageFiles.h"

#include <mutex>

namespace
{
// What the screen shows after `input` is requested in step `from`. A null text key: the step
// text stays as it was before the input.
struct Transition
{
    // Reached by one requestStep on a newly opened screen, so no real transfer stands behind it.
    int from;
    int input;
    // Equals `input` in all rows but two: finished stays when readyToUpdate comes in, and failed
    // stays when waitingForDevice comes in.
    int expectedStep;
    const char* textKey;
    bool startEnabled;
    // One flag for three buttons: select file, refresh and language. They are locked and unlocked
    // together.
    bool othersEnabled;
    // Differs from othersEnabled in one row, writing to waitingToFinish: the window may close
    // while the buttons stay locked, because the firmware is already written and only the device's
    // own delay is left.
    bool quitAllowed;
};

// Grouped by `from`. The row for waitingToFinish as an input starts from writing, the step that
// comes before it in a real run. A new step needs a row for each step it can follow as well as its
// own group, or its button and closing rules go unchecked.
const Transition transitions[] = {
    { selectFile,       fileInvalid,      fileInvalid,      "step1.err",       false, true,  true  },
    { selectFile,       waitingForDevice, waitingForDevice, "step2",           false, true,  true  },
    { selectFile,       readyToUpdate,    readyToUpdate,    "step3",           true,  true,  true  },
    { selectFile,       starting,         starting,         nullptr,           false, false, false },
    { selectFile,       writing,          writing,          "step3.wait",      false, false, false },
    { selectFile,       failed,           failed,           "step4.err",       true,  true,  true  },
    { selectFile,       finished,         finished,         "step4.ok",        false, true,  true  },

    { fileInvalid,      fileInvalid,      fileInvalid,      "step1.err",       false, true,  true  },
    { fileInvalid,      waitingForDevice, waitingForDevice, "step2",           false, true,  true  },
    { fileInvalid,      readyToUpdate,    readyToUpdate,    "step3",           true,  true,  true  },
    { fileInvalid,      starting,         starting,         nullptr,           false, false, false },
    { fileInvalid,      writing,          writing,          "step3.wait",      false, false, false },
    { fileInvalid,      failed,           failed,           "step4.err",       true,  true,  true  },
    { fileInvalid,      finished,         finished,         "step4.ok",        false, true,  true  },

    { waitingForDevice, fileInvalid,      fileInvalid,      "step1.err",       false, true,  true  },
    { waitingForDevice, waitingForDevice, waitingForDevice, "step2",           false, true,  true  },
    { waitingForDevice, readyToUpdate,    readyToUpdate,    "step3",           true,  true,  true  },
    { waitingForDevice, starting,         starting,         nullptr,           false, false, false },
    { waitingForDevice, writing,          writing,          "step3.wait",      false, false, false },
    { waitingForDevice, failed,           failed,           "step4.err",       true,  true,  true  },
    { waitingForDevice, finished,         finished,         "step4.ok",        false, true,  true  },

    { readyToUpdate,    fileInvalid,      fileInvalid,      "step1.err",       false, true,  true  },
    { readyToUpdate,    waitingForDevice, waitingForDevice, "step2",           false, true,  true  },
    { readyToUpdate,    readyToUpdate,    readyToUpdate,    "step3",           true,  true,  true  },
    { readyToUpdate,    starting,         starting,         nullptr,           false, false, false },
    { readyToUpdate,    writing,          writing,          "step3.wait",      false, false, false },
    { readyToUpdate,    failed,           failed,           "step4.err",       true,  true,  true  },
    { readyToUpdate,    finished,         finished,         "step4.ok",        false, true,  true  },

    { writing,          waitingForDevice, waitingForDevice, "step2",           false, true,  true  },
    { writing,          readyToUpdate,    readyToUpdate,    "step3",           true,  true,  true  },
    { writing,          starting,         starting,         nullptr,           false, false, false },
    { writing,          writing,          writing,          "step3.wait",      false, false, false },
    { writing,          waitingToFinish,  waitingToFinish,  "step3.finishing", false, false, true  },
    { writing,          failed,           failed,           "step4.err",       true,  true,  true  },
    { writing,          finished,         finished,         "step4.ok",        false, true,  true  },

    { waitingToFinish,  failed,           failed,           "step4.err",       true,  true,  true  },
    { waitingToFinish,  finished,         finished,         "step4.ok",        false, true,  true  },

    // After a success nothing is redrawn: every input is stored silently, readyToUpdate not even that.
    { finished,         fileInvalid,      fileInvalid,      "step4.ok",        false, true,  true  },
    { finished,         waitingForDevice, waitingForDevice, "step4.ok",        false, true,  true  },
    { finished,         readyToUpdate,    finished,         "step4.ok",        false, true,  true  },
    { finished,         starting,         starting,         "step4.ok",        false, true,  true  },
    { finished,         writing,          writing,          "step4.ok",        false, true,  true  },
    { finished,         failed,           failed,           "step4.ok",        false, true,  true  },
    { finished,         finished,         finished,         "step4.ok",        false, true,  true  },

    // After a failure a missing device changes nothing.
    { failed,           fileInvalid,      fileInvalid,      "step1.err",       false, true,  true  },
    { failed,           waitingForDevice, failed,           "step4.err",       true,  true,  true  },
    { failed,           readyToUpdate,    readyToUpdate,    "step3",           true,  true,  true  },
    { failed,           starting,         starting,         nullptr,           false, false, false },
    { failed,           writing,          writing,          "step3.wait",      false, false, false },
    { failed,           failed,           failed,           "step4.err",       true,  true,  true  },
    { failed,           finished,         finished,         "step4.ok",        false, true,  true  },

    { starting,         waitingForDevice, waitingForDevice, "step2",           false, true,  true  },
    { starting,         readyToUpdate,    readyToUpdate,    "step3",           true,  true,  true  },
    { starting,         starting,         starting,         nullptr,           false, false, false },
    { starting,         writing,          writing,          "step3.wait",      false, false, false },
    { starting,         failed,           failed,           "step4.err",       true,  true,  true  },
    { starting,         finished,         finished,         "step4.ok",        false, true,  true  },
};
} // namespace

// Adds nothing to the fixture; it gives the tests their suite name. GoogleTest builds a new
// fixture object for each TEST_F, so a screen is not carried from one test to the next. A test
// that loops over cases has to close its own screen between them.
class UpdateWorkflow : public ScreenFixture {};

// Steps are requested directly, with no file chosen and no device added, so a row tests the
// screen's own rules and not the transfer that would lead there.
TEST_F (UpdateWorkflow, TransitionTable)
{
    for (const auto& row : transitions)
    {
        // A new screen for each row: a finished step left by the row before would suppress the
        // redraw this row expects.
        openScreen();
        screen->requestStep (row.from);
        // Must be read between the two requests. From readyToUpdate to starting, for example, the
        // label has to keep the "step3" text while all the buttons go off.
        const auto textBefore = screen->getStepLabel().getText();
        screen->requestStep (row.input);

        // All rows share the same assertion lines, so without this message a failure would not
        // tell which pair of steps it belongs to.
        const auto context = testing::Message() << "from " << row.from << " input " << row.input;
        EXPECT_EQ (screen->getStep(), row.expectedStep) << context;

        // Only the finishing text needs the replacement. No device has announced a delay here, so
        // the count it shows is 0.
        const auto textShown = row.textKey != nullptr ? text (row.textKey).replace ("{seconds}", "0") : textBefore;
        EXPECT_EQ (screen->getStepLabel().getText(), textShown) << context;
        EXPECT_EQ (screen->getStartUpdateButton().isEnabled(), row.startEnabled) << context;
        EXPECT_EQ (screen->getSelectFileButton().isEnabled(), row.othersEnabled) << context;
        EXPECT_EQ (screen->getRefreshButton().isEnabled(), row.othersEnabled) << context;
        EXPECT_EQ (screen->getLanguageButton().isEnabled(), row.othersEnabled) << context;
        EXPECT_EQ (screen->isQuitAllowed(), row.quitAllowed) << context;

        // Rows that reach failed or finished raise an alert, which would otherwise still be open
        // when the next row starts.
        dismissAlerts();
        window = nullptr;
        screen = nullptr;
    }
}

TEST_F (UpdateWorkflow, TheDeviceFinishingAfterTheLastBlockShowsTheSecondsLeftAndAllowsClosing)
{
    hidsim::SampleImage image;
    // Long enough that the wait cannot run out during the test: the screen is closed after about
    // one second of the hundred.
    image.postUpdateDelaySeconds = 100;
    const auto device = deviceFor (image);
    hidsim::addDevice (device);

    openScreen();
    screen->fileChosen (writeImage (image));
    // This image is not format 0, so the search asks the device for its version and the step is
    // not ready until that answer has been handled.
    settleSearch();
    ASSERT_EQ (screen->getStep(), (int) readyToUpdate);
    // triggerClick posts the click as a message, so nothing has happened yet when it returns; the
    // pumpUntil below delivers it.
    screen->getStartUpdateButton().triggerClick();

    ASSERT_TRUE (pumpUntil ([&] { return screen->getStep() == waitingToFinish; })) << "step " << screen->getStep();
    EXPECT_EQ (screen->getStepLabel().getText(), text ("step3.finishing").replace ("{seconds}", "100"));
    EXPECT_TRUE (screen->isQuitAllowed()) << "the firmware is written: closing is safe";
    EXPECT_FALSE (screen->getStartUpdateButton().isEnabled());
    EXPECT_FALSE (screen->getSelectFileButton().isEnabled());
    // The update still counts as running although closing is allowed: the two answers are
    // separate, and the device stays open through the wait.
    EXPECT_TRUE (screen->isUpdateRunning());
    EXPECT_EQ (screen->getProgressLabel().getText(), "100.0 %");

    // "100" does not contain "99", so this holds no earlier than the first tick of the count.
    ASSERT_TRUE (pumpUntil ([&] { return screen->getStepLabel().getText().contains ("99"); }))
        << "the count goes down: " << screen->getStepLabel().getText();

    // Closing ends the wait: the screen goes away at once, the device is closed.
    dismissAlerts();
    window = nullptr;
    screen = nullptr;
    // Read with no pumping after the screen is gone, so the screen's destruction itself must end
    // the wait and close the handle. A wait that ran on in the background would still hold it
    // here.
    EXPECT_EQ (hidsim::state (device.path).openHandles, 0);
    // Compares the data reports alone, because the search's version request is also among the
    // reports this device received.
    EXPECT_EQ (dataReports (device.path), expectedReports (image));
}

TEST_F (UpdateWorkflow, NormalUpdateWritesEveryBlockAndKeepsTheWindowOpen)
{
    hidsim::SampleImage image;
    image.formatVersion = 0;
    // Twelve blocks make 108 reports, so a transfer held at the tenth is in its second block with
    // plenty left to send.
    image.payloadSize = 540 * 12;
    const auto device = deviceFor (image);
    hidsim::addDevice (device);

    openScreen();
    screen->fileChosen (writeImage (image));
    // No settleSearch is needed: with format 0 the search sends the device nothing and is done
    // when fileChosen returns. For the same reason the status line below has no version in it.
    ASSERT_EQ (screen->getStep(), (int) readyToUpdate);
    EXPECT_EQ (screen->getStepLabel().getText(), text ("step3"));
    EXPECT_EQ (screen->getDeviceStatusLabel().getText(), "VEK - Sample Device - Connected");

    // The transfer is held after its tenth report while the screen is looked at.
    ReportGate gate (ReportGate::atReport (10));
    screen->getStartUpdateButton().triggerClick();
    ASSERT_TRUE (gate.waitUntilHeld());

    // The gate tells that the write thread has got this far; the screen learns it from messages
    // that still have to be pumped. Without this wait the checks below could see the step before
    // writing.
    ASSERT_TRUE (pumpUntil ([&] { return screen->getStep() == writing; })) << "step " << screen->getStep();
    EXPECT_FALSE (screen->isQuitAllowed()) << "no closing while the flash is written";
    EXPECT_EQ (screen->getStepLabel().getText(), text ("step3.wait"));
    for (auto* button : { &screen->getStartUpdateButton(), &screen->getSelectFileButton(),
                          &screen->getRefreshButton(), &screen->getLanguageButton() })
        EXPECT_FALSE (button->isEnabled());

    gate.release();
    ASSERT_TRUE (pumpUntil ([&] { return screen->getStep() == finished; }));
    EXPECT_TRUE (screen->isQuitAllowed());
    EXPECT_EQ (screen->getStepLabel().getText(), text ("step4.ok"));
    EXPECT_EQ (screen->getProgressLabel().getText(), "100.0 %");
    // The alert can come later than the step, since the search that follows a success runs first,
    // so it gets a wait of its own.
    EXPECT_TRUE (pumpUntil ([] { return shownAlertTitles().contains ("Upgrade finished!"); }));

    // The whole list can be compared, not just the data reports, because format 0 adds no version
    // request to it.
    EXPECT_EQ (hidsim::state (device.path).reports, expectedReports (image));
    EXPECT_EQ (hidsim::state (device.path).openHandles, 0);
}

TEST_F (UpdateWorkflow, StartIsTakenOnceAndItsButtonIsDisabledAtTheClick)
{
    hidsim::SampleImage image;
    image.formatVersion = 0;
    image.payloadSize = 540 * 4;
    const auto device = deviceFor (image);
    hidsim::addDevice (device);

    openScreen();
    screen->fileChosen (writeImage (image));
    ASSERT_EQ (screen->getStep(), (int) readyToUpdate);

    // Called directly and not through triggerClick, so the click is handled before this line
    // returns. The checks below then see the screen before any message from the write thread can
    // be delivered.
    screen->buttonClicked (&screen->getStartUpdateButton());
    EXPECT_FALSE (screen->getStartUpdateButton().isEnabled()) << "disabled before the thread reports anything";
    EXPECT_TRUE (screen->isUpdateRunning());

    // Clicks and searches while the update starts are ignored: no second run, no device calls.
    screen->buttonClicked (&screen->getStartUpdateButton());
    screen->refreshDevice();
    // Still the old step although the update is running: no messages have been pumped, so the
    // thread's first step has not arrived. Code that must know whether an update is in progress
    // has to ask isUpdateRunning, not the step.
    EXPECT_EQ (screen->getStep(), (int) readyToUpdate);

    ASSERT_TRUE (pumpUntil ([&] { return screen->getStep() == finished; }));
    // One open for the whole test: the second click and the refresh did not open the device again.
    EXPECT_EQ (hidsim::state (device.path).opens, 1);
    EXPECT_EQ (hidsim::state (device.path).reports, expectedReports (image));
}

TEST_F (UpdateWorkflow, TheSearchAfterASuccessShowsWhatTheUpdatedDeviceReports)
{
    // The device restarts with its new firmware at the last report: a new version text.
    hidsim::SampleImage image;
    // Three blocks of nine reports: the 27 that the observer below counts up to.
    image.payloadSize = 540 * 3;
    auto device = deviceFor (image);
    hidsim::addDevice (device);

    openScreen();
    screen->fileChosen (writeImage (image));
    settleSearch();
    ASSERT_EQ (screen->getDeviceStatusLabel().getText(), "VEK - Sample Device - 1.2.3 - Connected");

    // The observer is copied when it is stored, and an atomic cannot be copied, so the count sits
    // behind a shared pointer. Device and count are captured by value, so the observer does not
    // depend on this function's locals.
    hidsim::setReportObserver ([device, reports = std::make_shared<std::atomic<int>>()] (const std::string&, const hidsim::Report& r)
    {
        // The second byte singles out data reports. The version requests of the searches must not
        // count, or the restart would come before the last block is complete.
        if (r[1] == 0x01 && ++*reports == 27)
        {
            // Removed and added under the same path, as a restart looks from outside. The new
            // version text can reach the status line only through a new search.
            auto updated = device;
            updated.versionText = "2.0.0";
            hidsim::removeDevice (device.path);
            hidsim::addDevice (updated);
        }
    });
    screen->getStartUpdateButton().triggerClick();

    // No waiting for the write thread to end: the search after the verdict must run anyway.
    ASSERT_TRUE (pumpUntil ([&] { return screen->getStep() == finished; }));
    EXPECT_TRUE (pumpUntil ([&] { return screen->getDeviceStatusLabel().getText() == "VEK - Sample Device - 2.0.0 - Connected"; }))
        << screen->getDeviceStatusLabel().getText();
    // The observer is held by the simulation and not by the screen, so it is taken out here before
    // another test sends reports.
    hidsim::setReportObserver ({});
}

TEST_F (UpdateWorkflow, StopUpdateEndsTheTransferBetweenReportsAsAFailure)
{
    hidsim::SampleImage image;
    image.formatVersion = 0;
    // Twenty blocks are 180 reports. The stop comes after 30, so an update that missed it would
    // send many more and the count below would show it.
    image.payloadSize = 540 * 20;
    const auto device = deviceFor (image);
    hidsim::addDevice (device);

    openScreen();
    screen->fileChosen (writeImage (image));

    // Report 30 lies inside the fourth block (3 × 9 = 27, plus 3), so the stop has to take effect
    // between two reports and not just between blocks.
    ReportGate gate (ReportGate::atReport (30));
    screen->getStartUpdateButton().triggerClick();
    ASSERT_TRUE (gate.waitUntilHeld());
    ASSERT_TRUE (pumpUntil ([&] { return screen->getStep() == writing; }));

    // Stop first, then release: the thread is held, so it meets the stop before its next report.
    // The other way round it could send further reports first, and the count of 30 would depend on
    // timing.
    screen->stopUpdate();
    gate.release();

    // Waits for the end of the run and not just for the failed step, so that the device has been
    // closed when the handles are counted.
    ASSERT_TRUE (pumpUntil ([&] { return ! screen->isUpdateRunning(); }));
    EXPECT_EQ (screen->getStep(), (int) failed);
    EXPECT_EQ (hidsim::state (device.path).reports.size(), 30u) << "not one report after the stop";
    EXPECT_EQ (hidsim::state (device.path).openHandles, 0);
    EXPECT_TRUE (screen->isQuitAllowed());
}

TEST_F (UpdateWorkflow, ProgressTextFollowsEachBlock)
{
    hidsim::SampleImage image;
    image.formatVersion = 0;
    image.payloadSize = 540 * 8;
    auto device = deviceFor (image);
    // Spaces out the 72 reports, so the pumping loop gets to see values between the start and the
    // end.
    device.reportPeriod = std::chrono::milliseconds (3);
    hidsim::addDevice (device);

    openScreen();
    screen->fileChosen (writeImage (image));
    screen->getStartUpdateButton().triggerClick();

    juce::StringArray seen;
    ASSERT_TRUE (pumpUntil ([&]
    {
        // Read before the step is tested, so the pass that ends the loop still records its text.
        // Repeats are kept once, and values that change between two passes may be missed; the
        // checks below need just their order and the last one.
        seen.addIfNotAlreadyThere (screen->getProgressLabel().getText());
        return screen->getStep() == finished;
    }));

    // Values only ever rise: the events reached the screen in the order they were sent.
    float last = -1.0f;
    for (auto& s : seen)
    {
        if (s == "100")
            continue; // the text from before the update started
        EXPECT_TRUE (s.endsWith (" %")) << s;
        // getFloatValue reads the leading number and ignores the " %" after it.
        EXPECT_GE (s.getFloatValue(), last) << s;
        last = s.getFloatValue();
    }
    EXPECT_EQ (seen[seen.size() - 1], "100.0 %");
}

TEST_F (UpdateWorkflow, TransferThatFailsShowsTheFailureAndAllowsARetry)
{
    hidsim::SampleImage image;
    image.formatVersion = 0;
    image.payloadSize = 540 * 6;
    auto device = deviceFor (image);
    // Counted from zero: reports 0 to 19 arrive and number 20 fails. That leaves 20 reports, two
    // blocks of nine and two more.
    device.failAtReport = 20;
    device.failCount = 5;
    hidsim::addDevice (device);

    openScreen();
    screen->fileChosen (writeImage (image));
    screen->getStartUpdateButton().triggerClick();

    ASSERT_TRUE (pumpUntil ([&] { return screen->getStep() == failed; }));
    EXPECT_EQ (screen->getStepLabel().getText(), text ("step4.err"));
    // The progress value of a failure is -1 and is shown as it is, without the " %" of a running
    // transfer.
    EXPECT_EQ (screen->getProgressLabel().getText(), "-1");
    EXPECT_TRUE (screen->getStartUpdateButton().isEnabled());
    EXPECT_TRUE (screen->getSelectFileButton().isEnabled());
    EXPECT_TRUE (screen->isQuitAllowed());
    EXPECT_TRUE (shownAlertTitles().contains ("Upgrade failure!"));
    EXPECT_EQ (hidsim::state (device.path).reports.size(), 20u) << "two whole blocks and two reports";

    // The red bar: a full-width bar in the failure colour.
    const auto bar = screen->getProgressLabel().createComponentSnapshot ({ 0, 0, 50, 5 }, false, 1.0f);
    EXPECT_EQ (bar.getPixelAt (49, 2), juce::Colour (0xfffc5252));
}

TEST_F (UpdateWorkflow, DeviceThatRefusesToOpenEndsInTheFailureState)
{
    hidsim::SampleImage image;
    image.formatVersion = 0;
    auto device = deviceFor (image);
    device.refuseOpen = true;
    hidsim::addDevice (device);

    openScreen();
    screen->fileChosen (writeImage (image));
    // The search does not open a format 0 device, so the refusal stays hidden until the update
    // itself tries.
    ASSERT_EQ (screen->getStep(), (int) readyToUpdate);
    screen->getStartUpdateButton().triggerClick();

    // The open fails before a single report goes out, so this failure has to reach the screen
    // without any progress before it.
    ASSERT_TRUE (pumpUntil ([&] { return screen->getStep() == failed; }))
        << "stuck in step " << screen->getStep();
    EXPECT_TRUE (screen->getStartUpdateButton().isEnabled());
    EXPECT_TRUE (hidsim::state (device.path).reports.empty());
}

TEST_F (UpdateWorkflow, ResultsStayOnScreenWhileTheDeviceComesAndGoes)
{
    hidsim::SampleImage image;
    image.formatVersion = 0;
    const auto device = deviceFor (image);
    hidsim::addDevice (device);

    openScreen();
    screen->fileChosen (writeImage (image));
    screen->getStartUpdateButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return screen->getStep() == finished; }));
    // The search after a success must be over before the next file is chosen; otherwise its result
    // could arrive among the steps checked below.
    ASSERT_TRUE (pumpUntil ([] { return shownAlertTitles().contains ("Upgrade finished!"); })) << "the search after success ran";

    // A new valid file right after success keeps the success text.
    screen->fileChosen (writeImage (image, "again.bin"));
    // The device is still connected, so the new file leads to readyToUpdate, which a finished
    // screen drops (see the table). Start stays off, so the device is not written again by a stray
    // click.
    EXPECT_EQ (screen->getStepLabel().getText(), text ("step4.ok"));
    EXPECT_FALSE (screen->getStartUpdateButton().isEnabled());

    // The updated device restarts: gone, then back.
    hidsim::removeDevice (device.path);
    screen->usbDeviceChanged (VekLibUSBManager::deviceRemoved);
    // The step is stored although the text stays. This is what lets the user start again: from
    // finished, readyToUpdate is dropped, but from waitingForDevice it is accepted and drawn when
    // the device returns.
    ASSERT_TRUE (pumpUntil ([&] { return screen->getStep() == waitingForDevice; }));
    EXPECT_EQ (screen->getStepLabel().getText(), text ("step4.ok"));

    hidsim::addDevice (device);
    screen->usbDeviceChanged (VekLibUSBManager::deviceArrived);
    ASSERT_TRUE (pumpUntil ([&] { return screen->getStep() == readyToUpdate; }));
    EXPECT_EQ (screen->getStepLabel().getText(), text ("step3"));
    EXPECT_TRUE (screen->getStartUpdateButton().isEnabled());
}

TEST_F (UpdateWorkflow, FailureStaysWhenTheDeviceIsUnplugged)
{
    hidsim::SampleImage image;
    image.formatVersion = 0;
    auto device = deviceFor (image);
    // The very first report fails, so the device has received nothing when the update ends.
    device.failAtReport = 0;
    device.failCount = 5;
    hidsim::addDevice (device);

    openScreen();
    screen->fileChosen (writeImage (image));
    screen->getStartUpdateButton().triggerClick();
    // The step alone is not enough: a search is ignored while an update runs, so the refresh below
    // would do nothing and the test would pass without checking anything.
    ASSERT_TRUE (pumpUntil ([&] { return screen->getStep() == failed && ! screen->isUpdateRunning(); }));

    hidsim::removeDevice (device.path);
    // The search finds no device and asks for waitingForDevice, which a failed screen refuses. The
    // user keeps the reason on screen and can try again.
    screen->refreshDevice();

    EXPECT_EQ (screen->getStep(), (int) failed);
    EXPECT_EQ (screen->getStepLabel().getText(), text ("step4.err"));
    EXPECT_TRUE (screen->getStartUpdateButton().isEnabled());
}

TEST_F (UpdateWorkflow, StartUpdateWithoutImageOrDeviceDoesNothing)
{
    hidsim::SampleImage image;
    image.formatVersion = 0;

    // The click decides at once: an update that starts is in progress from the click on.
    openScreen();
    // Forced on because the screen has disabled it. The refusal then has to come from the click's
    // handler, not from the button's state.
    screen->getStartUpdateButton().setEnabled (true); // as if a stale button were clicked
    screen->buttonClicked (&screen->getStartUpdateButton());
    // Read straight after the direct call, with no pumping: a start that was accepted would
    // already show here.
    EXPECT_FALSE (screen->isUpdateRunning());
    EXPECT_EQ (screen->getStep(), (int) waitingForDevice);

    screen->fileChosen (writeImage (image)); // valid image, device absent
    screen->getStartUpdateButton().setEnabled (true);
    screen->buttonClicked (&screen->getStartUpdateButton());
    EXPECT_FALSE (screen->isUpdateRunning());
    EXPECT_EQ (screen->getStep(), (int) waitingForDevice);
}

TEST_F (UpdateWorkflow, ALanguageChangeSetsTheStepTextAgainWithoutItsAlert)
{
    // The alert came with the step; a language change after it only changes the texts.
    struct Case { const char* what; int step; const char* alertTitle; const char* chineseText; };
    const Case cases[] = {
        { "failed",   failed,   "Upgrade failure!",  "4.升级失败，再次尝试或者选择其他固件文件。" },
        { "finished", finished, "Upgrade finished!", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The case before left the setting on Chinese, and the settings outlive the screen. It
        // must be set before openScreen, which builds its texts from it.
        settings->setLanguage ("en");
        openScreen();
        screen->requestStep (c.step);
        ASSERT_TRUE (pumpUntil ([&] { return shownAlertTitles().contains (c.alertTitle); }));
        // Clears the alert that belongs to the step, so that one found after the language change
        // must come from the change itself.
        dismissAlerts();

        screen->languageChosen (2);
        // Gives an unwanted alert time to appear; without it the check for none would pass too
        // early.
        pumpFor (50);

        // (After `finished` the search that follows may show the step it found.)
        if (c.chineseText != nullptr)
        {
            // The text holds characters outside ASCII, which juce::String does not take from a
            // plain char pointer, so it is decoded explicitly.
            EXPECT_EQ (screen->getStepLabel().getText(), juce::String::fromUTF8 (c.chineseText));
        }

        EXPECT_TRUE (shownAlertTitles().isEmpty()) << shownAlertTitles().joinIntoString (", ").toStdString();
        window = nullptr;
        screen = nullptr;
        dismissAlerts();
    }
}

namespace
{

/// The default look and feel, which draws the alerts that have no component of their own,
/// keeping the message of every alert it makes.
struct AlertRecordingLookAndFeel final : public juce::LookAndFeel_V4
{
    AlertRecordingLookAndFeel()     { juce::LookAndFeel::setDefaultLookAndFeel (this); }
    ~AlertRecordingLookAndFeel() override
    {
        // Alerts still open draw through this object, so they are closed while it exists. After
        // that the default is reset to null, which makes JUCE fall back to its own, and no pointer
        // to this object stays behind.
        dismissAlerts();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2, const juce::String& button3,
                                          juce::MessageBoxIconType icon, int numButtons, juce::Component* associated) override
    {
        // Recorded on the way through; the alert itself is the one the base class makes, so looks
        // and buttons do not change.
        messages.add (message);
        return LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, icon, numButtons, associated);
    }

    /// The messages of the alerts shown: those drawn here and, where the program's alerts are
    /// the system's message boxes (Windows), those.
    juce::StringArray shownMessages() const
    {
        // A copy, so that adding the native messages does not store them here and list them twice
        // at the next call.
        auto shown = messages;
        shown.addArray (testsupport::nativeAlertMessages());
        return shown;
    }

    // Grows with every alert and is not cleared when one is dismissed, so a test that expects
    // exactly one message has to compare before it causes a second.
    juce::StringArray messages;
};

} // namespace

TEST_F (UpdateWorkflow, ADeviceThatAnotherUpdateWritesIsLeftAloneAndTheAlertSaysSo)
{
    hidsim::SampleImage image;
    image.formatVersion = 0;
    const auto device = deviceFor (image);
    hidsim::addDevice (device);

    AlertRecordingLookAndFeel alerts;
    openScreen();
    screen->fileChosen (writeImage (image));
    ASSERT_EQ (screen->getStep(), (int) readyToUpdate);

    {
        // Stands in for the other update and holds the device for this block only. Its release at
        // the closing brace is what lets the second attempt below succeed.
        const DeviceWriteLock otherUpdate (device.path);
        ASSERT_TRUE (otherUpdate.isHeld());
        screen->getStartUpdateButton().triggerClick();

        ASSERT_TRUE (pumpUntil ([&] { return shownAlertTitles().contains ("Upgrade failure!"); }));
        EXPECT_EQ (screen->getStep(), (int) failed);
        // The whole list is compared: one alert, with the busy text and not the general failure
        // text.
        EXPECT_EQ (alerts.shownMessages(), juce::StringArray (text ("step.err.alert.busy")));
        EXPECT_TRUE (hidsim::state (device.path).reports.empty()) << "a report reached a device another update writes";
        EXPECT_TRUE (screen->getStartUpdateButton().isEnabled()) << "the user can try again once the other update is done";
    }

    dismissAlerts();
    // Started from the failed step, with no new file and no new search: the image and device
    // chosen before are still in use.
    screen->getStartUpdateButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return shownAlertTitles().contains ("Upgrade finished!"); }));
    // Division comes first, so only whole blocks count: 2160 bytes would give 4 × 9 = 36. The
    // total covers both attempts, which is right because the refused one sent nothing.
    EXPECT_EQ (hidsim::state (device.path).reports.size(), image.payloadSize / 540 * 9);
}

TEST_F (UpdateWorkflow, AnIncompleteFileIsDescribedAndNeverStarted)
{
    struct Case
    {
        const char* name;
        std::uint32_t payloadSize;
        // The cut comes off the payload, which ends the file: 540 × 4 = 2160 bytes promised, less
        // 300, leaves 1860. In the second case nothing is missing, but 539 bytes do not fill one
        // block.
        std::size_t missing;         ///< bytes cut from the end of the file
        const char* description;     ///< what the description box says about the payload
    };

    const Case cases[] {
        { "an interrupted download", 540 * 4, 300, "it holds 1860 of the 2160 bytes of its firmware" },
        { "less than one block",     539,     0,   "its firmware is only 539 bytes, less than one whole block of 540 bytes" },
    };

    hidsim::SampleImage image;
    image.formatVersion = 0;
    const auto device = deviceFor (image);
    hidsim::addDevice (device);
    openScreen();

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        image.payloadSize = c.payloadSize;
        auto bytes = image.build();
        bytes.resize (bytes.size() - c.missing);
        // Named after the payload size, so each case gets its own file and not the one just
        // chosen.
        const auto file = home.getFolder().getChildFile ("cut-" + juce::String (c.payloadSize) + ".bin");
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        screen->fileChosen (file);
        settleSearch();

        EXPECT_EQ (screen->getStep(), (int) fileInvalid);
        EXPECT_EQ (screen->getStepLabel().getText(), text ("step1.incomplete"));
        // The file's header is intact, so the device it names is still looked up although the
        // image cannot be sent.
        EXPECT_EQ (screen->getDeviceStatusLabel().getText(), "VEK - Sample Device - " + text ("waiting for file"))
            << "the device the file names is still shown";
        EXPECT_FALSE (screen->getStartUpdateButton().isEnabled());
        EXPECT_TRUE (screen->getInfoEditor().getText().contains (c.description))
            << screen->getInfoEditor().getText();

        screen->getStartUpdateButton().triggerClick();   // disabled; and the session refuses it as well
        // The click is a message and needs pumping; checking for reports at once would prove
        // nothing.
        pumpFor (50);
        EXPECT_TRUE (dataReports (device.path).empty());
    }
}

// The window writes the bytes its check read: the file rewritten while the reports go out
// changes nothing that reaches the device. (This test once expected the update to end in the
// failure "image changed", after the rewritten bytes had been sent.)
TEST_F (UpdateWorkflow, AFileRewrittenDuringTheUpdateChangesNothingThatIsSent)
{
    hidsim::SampleImage image;
    image.formatVersion = 0;
    image.payloadSize = 540 * 6;
    const auto device = deviceFor (image);
    hidsim::addDevice (device);

    AlertRecordingLookAndFeel alerts;
    openScreen();
    const auto file = writeImage (image);
    screen->fileChosen (file);
    ASSERT_EQ (screen->getStep(), (int) readyToUpdate);

    // While block 1 goes out, the last block of the file is overwritten with other bytes.
    std::once_flag rewritten;
    hidsim::setReportObserver ([&] (const std::string&, const hidsim::Report&)
    {
        // Twelve reports are past the first nine, so the transfer is in its second block, block 1
        // counted from zero, and the last block is still to come.
        if (hidsim::state (device.path).reports.size() == 12)
            std::call_once (rewritten, [&]
            {
                // Opening the stream keeps what the file holds, and writing starts ten bytes
                // before its end. The size stays the same, so nothing but the content could give
                // the change away.
                juce::FileOutputStream out (file);
                out.setPosition (file.getSize() - 10);
                out.write ("0123456789", 10);
            });
    });

    screen->getStartUpdateButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return screen->getStep() == finished; }));
    // The observer refers to locals of this test by reference, so it is removed once the transfer
    // is over and before they go.
    hidsim::setReportObserver ({});

    // The expected bytes are generated again from the seed, because the file on disk no longer
    // holds them.
    EXPECT_EQ (testsupport::payloadOfReports (dataReports (device.path)), hidsim::SampleImage::payloadBytes (540 * 6, image.seed));
    EXPECT_FALSE (shownAlertTitles().contains ("Upgrade failure!"));
}

// An update refused inside its start (here: the device's node closed to this user between the
// window's look and the update's own) took the close permission and never gave it back: the
// window could not be closed until another update ran.
TEST_F (UpdateWorkflow, AnUpdateRefusedInsideItsStartGivesTheClosePermissionBack)
{
    hidsim::SampleImage image;
    image.formatVersion = 0;
    const auto device = deviceFor (image);
    hidsim::addDevice (device);
    openScreen();
    screen->fileChosen (writeImage (image));
    // The search must be over before the access check below is put in: it looks at the device too,
    // and would use up the one look that is allowed.
    settleSearch();
    ASSERT_EQ (screen->getStep(), (int) readyToUpdate);
    ASSERT_TRUE (screen->isQuitAllowed());

    int looks = 0;
    // Yes to the first look, the window's at the click, and no to the second, the update's own.
    // Refusing both would end at the window's look and not reach the path under test.
    screen->getSession().setAccessCheck ([&] (const juce::String&) { return ++looks == 1; });
    screen->getStartUpdateButton().triggerClick();
    pumpFor (50);

    // The cause shows which of the refusals happened. Without it the checks below would also pass
    // if the click had done nothing at all.
    EXPECT_EQ (screen->getSession().getLastCause(), UnitUpdate::Cause::noAccess) << "refused inside the start";
    EXPECT_TRUE (screen->isQuitAllowed());
    EXPECT_TRUE (screen->getStartUpdateButton().isEnabled());
    EXPECT_FALSE (screen->isUpdateRunning());
    EXPECT_TRUE (dataReports (device.path).empty());
}

TEST_F (UpdateWorkflow, ADeviceThisUserMayNotOpenIsNamedAsSuchWithTheFix)
{
    hidsim::SampleImage image;
    image.formatVersion = 0;
    const auto device = deviceFor (image);
    hidsim::addDevice (device);
    openScreen();

    // The device's node is closed to this user (no udev rule); the simulated device has no node.
    bool ruleInstalled = false;
    // Holds the flag by reference, so setting the local later changes the answer. It is put in
    // before the file is chosen, so that the first search already meets the closed node.
    screen->getSession().setAccessCheck ([&] (const juce::String&) { return ruleInstalled; });
    screen->fileChosen (writeImage (image));
    settleSearch();

    EXPECT_EQ (screen->getStep(), (int) waitingForDevice);
    EXPECT_EQ (screen->getDeviceStatusLabel().getText(), "VEK - Sample Device - " + text ("no access"));
    // What is missing on this machine (here: the rule, or its application to the node), in words;
    // the step's two lines show its start, the description box the whole of it.
    const auto advice = nodeAccessAdvice (device.path);
    const auto whole = text ("step2.noAccess").replace ("{advice}", advice);
    // The label may hold just the beginning, so the shown text is tested as a start of the whole
    // one and not for equality.
    EXPECT_TRUE (whole.startsWith (screen->getStepLabel().getText())) << screen->getStepLabel().getText();
    EXPECT_TRUE (screen->getInfoEditor().getText().contains (whole)) << screen->getInfoEditor().getText();
    EXPECT_TRUE (advice.contains ("sudo udevadm control --reload")) << advice;
    EXPECT_FALSE (screen->getStartUpdateButton().isEnabled());
    EXPECT_EQ (hidsim::state (device.path).opens, 0) << "nothing tried to open it";

    ruleInstalled = true;
    // Installing the rule sends no device event here, so a search has to be asked for.
    screen->getRefreshButton().triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return screen->getStep() == readyToUpdate; }));
    EXPECT_EQ (screen->getDeviceStatusLabel().getText(), "VEK - Sample Device - Connected");
}

TEST_F (UpdateWorkflow, TheNoAccessAdviceIsReadableWholeInEveryLanguage)
{
    hidsim::SampleImage image;
    image.formatVersion = 0;
    const auto device = deviceFor (image);
    hidsim::addDevice (device);
    openScreen();
    screen->getSession().setAccessCheck ([] (const juce::String&) { return false; });
    screen->fileChosen (writeImage (image));
    settleSearch();

    // The menu's ids: English, Simplified, Traditional Chinese.
    for (int language : { 1, 2, 3 })
    {
        SCOPED_TRACE (language);
        // Must come before the expected text is built: text() and the advice follow the language
        // in force when they are called.
        screen->languageChosen (language);
        settleSearch();
        ASSERT_EQ (screen->getStep(), (int) waitingForDevice);

        // The sentence with what is missing on this machine, in the language chosen.
        const auto advice = text ("step2.noAccess").replace ("{advice}", nodeAccessAdvice (device.path));
        const auto shown = screen->getStepLabel().getText();

        // The label draws all it shows; what it leaves out is at the top of the description
        // box, whole, before the image's description.
        EXPECT_TRUE (StepTextFit::fitsLabel (screen->getStepLabel(), shown)) << shown;
        EXPECT_TRUE (advice.startsWith (shown)) << shown;

        // When the label holds the whole advice there is nothing to complete, so the description
        // box is checked only for a shortened one.
        if (shown != advice)
        {
            EXPECT_TRUE (screen->getInfoEditor().getText().startsWith (advice + "\n\n")) << screen->getInfoEditor().getText();
            EXPECT_TRUE (screen->getInfoEditor().getText().contains (text ("Product:"))) << "the description follows";
        }
    }

    // Access given: the advice goes, the description is the image's alone.
    screen->getSession().setAccessCheck ([] (const juce::String&) { return true; });
    screen->getRefreshButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return screen->getStep() == readyToUpdate; }));
    // The advice itself varies between machines, so the search is for the fixed words that stand
    // before its placeholder. The language is still the last of the loop, and both expected texts
    // are looked up in it.
    EXPECT_FALSE (screen->getInfoEditor().getText().contains (text ("step2.noAccess").upToFirstOccurrenceOf ("{advice}", false, false)));
    EXPECT_TRUE (screen->getInfoEditor().getText().startsWith (text ("Product:")));
}

// Needs no screen, so it uses no fixture. A full stop after the leading step number or inside a
// version does not end the sentence: "v1.2.3 is newer." comes back whole. The full-width stop ends
// it with no space after it, and a text without any stop is returned as it is.
TEST (StepTextFitting, TheFirstSentenceSkipsTheStepNumber)
{
    struct Case { const char* text; const char* first; };
    const Case cases[] = {
        { "2. The device is connected, but no. Install it.", "2. The device is connected, but no." },
        { "2.设备已连接，但无权打开。请安装规则。",              "2.设备已连接，但无权打开。" },
        { "no full stop at all",                             "no full stop at all" },
        { "v1.2.3 is newer. Write it.",                      "v1.2.3 is newer." },
    };

    for (auto& c : cases)
        EXPECT_EQ (StepTextFit::firstSentence (juce::String::fromUTF8 (c.text)), juce::String::fromUTF8 (c.first)) << c.text;
}

TEST_F (UpdateWorkflow, AfterTheUpdateTheDevicesVersionIsTheVerdict)
{
    struct Case
    {
        const char* name;
        // The device starts at 2.0.9 and the image is 2.1.0. Reporting 2.0.9 afterwards therefore
        // means that the old firmware still answers, although every report was accepted.
        const char* updatedVersion;   ///< what the device reports after the update; null: it does not come back
        const char* stepKey;
        juce::String alertTitle;
        juce::String statusEnd;
    };

    const Case cases[] {
        { "verified",      "2.1.0", "step4.verified",     "Upgrade finished!",     "2.1.0 - Connected - Verified" },
        { "other version", "2.0.9", "step4.otherVersion", "Update not confirmed",  "2.0.9 - Connected" },
        { "not back",      nullptr, "step4.notVerified",  "Update not confirmed",  "(No device found)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts with no devices and no counted reports, so the report number used for
        // vanishing below is right for each of them.
        hidsim::reset();
        hidsim::SampleImage image;   // format 2
        image.version = "2.1.0";
        auto device = deviceFor (image);
        device.versionText = "2.0.9";

        if (c.updatedVersion != nullptr)
            device.updatedVersionText = c.updatedVersion;
        else
            device.vanishAfterReport = 1 + (int) (image.payloadSize / 540 * 9);   // the search's version request, the data

        hidsim::addDevice (device);
        openScreen();
        // Limits how long the screen waits for the device to report its version again. In the case
        // where it does not come back, this is what brings the verdict.
        screen->getSession().setVerificationTimeoutMs (300);
        screen->fileChosen (writeImage (image));
        settleSearch();
        screen->getStartUpdateButton().triggerClick();

        ASSERT_TRUE (pumpUntil ([&] { return shownAlertTitles().size() > 0; }));
        // The list is compared whole: a success alert at the end of the transfer followed by the
        // verdict's would make two.
        EXPECT_EQ (shownAlertTitles(), juce::StringArray (c.alertTitle)) << "one alert, the verdict's";
        EXPECT_EQ (readableStepText(),
                   text (c.stepKey).replace ("{version}", c.updatedVersion != nullptr ? c.updatedVersion : "").replace ("{expected}", "2.1.0"));
        EXPECT_TRUE (screen->getDeviceStatusLabel().getText().endsWith (c.statusEnd)) << screen->getDeviceStatusLabel().getText();

        dismissAlerts();
        window.reset();
        screen.reset();
        // Delivers messages left over from the closed screen before the next case resets the
        // simulated devices.
        pumpFor (20);
    }
}

TEST_F (UpdateWorkflow, AnImageOlderThanTheDeviceIsSaidSoButMayBeWritten)
{
    hidsim::SampleImage image;   // format 2
    image.version = "1.4.0";
    auto device = deviceFor (image);
    // Versions have to be compared number by number: 10 is greater than 4, so the device is newer.
    // Compared as text, "1.10.2" would sort before "1.4.0" and the notice would not appear.
    device.versionText = "1.10.2";
    hidsim::addDevice (device);
    openScreen();
    screen->fileChosen (writeImage (image));
    settleSearch();

    // An older image is a notice, not a refusal: the step is the normal one and only its text
    // differs.
    EXPECT_EQ (screen->getStep(), (int) readyToUpdate);
    EXPECT_EQ (screen->getStepLabel().getText(), text ("step3.older").replace ("{device}", "1.10.2").replace ("{image}", "1.4.0"));
    EXPECT_TRUE (screen->getStartUpdateButton().isEnabled());
}

TEST_F (UpdateWorkflow, ALargeFileIsCheckedOffTheMessageThreadAndNothingStartsBeforeItIsDone)
{
    hidsim::SampleImage image;
    image.formatVersion = 0;
    image.payloadSize = 540 * 8000;   // past the size that is read at once
    // Guards the test itself: 540 × 8000 is 4,320,000 bytes. Should the limit be raised past that,
    // the file would be checked at once and the checks below would no longer test the waiting.
    ASSERT_GT ((juce::int64) image.payloadSize, WindowSession::payloadCheckedAtOnce);
    const auto device = deviceFor (image);
    hidsim::addDevice (device);
    openScreen();

    screen->fileChosen (writeImage (image));

    // fileChosen came back before the payload was hashed: the file is described, its device
    // not yet searched, and nothing can start.
    ASSERT_TRUE (screen->getSession().isImageBeingChecked());
    EXPECT_EQ (screen->getStepLabel().getText(), text ("step1.checking"));
    EXPECT_FALSE (screen->getStartUpdateButton().isEnabled());
    // Asks the session directly, so the refusal does not rest on the disabled button.
    EXPECT_FALSE (screen->getSession().start());
    EXPECT_TRUE (screen->getInfoEditor().getText().isNotEmpty());

    ASSERT_TRUE (pumpUntil ([&] { return screen->getStep() == readyToUpdate; }));
    EXPECT_FALSE (screen->getSession().isImageBeingChecked());
    // The digest belongs to the finished check: its 64 characters show that the payload was hashed
    // before the update was offered.
    EXPECT_EQ (screen->getSession().getImage().getSentBytesDigest().length(), 64);
    EXPECT_TRUE (screen->getStartUpdateButton().isEnabled());
    EXPECT_EQ (hidsim::state (device.path).writeCalls, 0);
}
