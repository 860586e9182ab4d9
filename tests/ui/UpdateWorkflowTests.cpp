#include "ui/ScreenTestSupport.h"

namespace
{
struct Shown
{
    const char* textKey;
    bool startEnabled;
    bool othersEnabled;
    bool quitAllowed;
};

Shown shownFor (int step)
{
    switch (step)
    {
        case selectFile:       return { "step1.ok",   false, true,  true  };
        case fileInvalid:      return { "step1.err",  false, true,  true  };
        case waitingForDevice: return { "step2",      false, true,  true  };
        case readyToUpdate:    return { "step3",      true,  true,  true  };
        case writing:          return { "step3.wait", false, false, false };
        case finished:         return { "step4.ok",   false, true,  true  };
        case failed:           return { "step4.err",  true,  true,  true  };
        default:               return { nullptr,      false, false, true  };
    }
}

struct Transition
{
    int from;
    int input;         // the step the input requests
    int expectedStep;
    int shownStep;     // the step whose texts and buttons are on screen afterwards
};

// Rows: every reachable (from-step x input) pair. Inputs: file invalid (2), no device (3),
// device and valid image (4), StepUpdateStart (9), StepFlashWritting (5), StepUpdateFail (8),
// StepUpdateFinish (7).
std::vector<Transition> transitionTable()
{
    std::vector<Transition> rows;
    const int inputs[] = { fileInvalid, waitingForDevice, readyToUpdate, starting, writing, failed, finished };

    for (int from : { selectFile, fileInvalid, waitingForDevice, readyToUpdate, writing, finished, failed, starting })
    {
        for (int input : inputs)
        {
            if ((from == writing || from == starting) && input == fileInvalid)
                continue; // no file can be chosen in these steps

            if (from == finished)
                rows.push_back ({ from, input, input == readyToUpdate ? finished : input, finished });
            else if (from == failed && input == waitingForDevice)
                rows.push_back ({ from, input, failed, failed });
            else
                rows.push_back ({ from, input, input, input == starting ? from : input });
        }
    }

    return rows;
}
} // namespace

class UpdateWorkflow : public ScreenFixture {};

TEST_F (UpdateWorkflow, TransitionTable)
{
    for (const auto& row : transitionTable())
    {
        openScreen();
        screen->requestStep (row.from);
        const auto textBefore = screen->getStepLabel().getText();
        screen->requestStep (row.input);

        const auto context = testing::Message() << "from " << row.from << " input " << row.input;
        EXPECT_EQ (screen->getStep(), row.expectedStep) << context;

        const auto shown = shownFor (row.shownStep);
        const auto textShown = shown.textKey != nullptr ? text (shown.textKey) : textBefore;
        EXPECT_EQ (screen->getStepLabel().getText(), textShown) << context;

        // `starting` keeps the text but disables everything.
        const auto buttons = row.input == starting && row.from != finished ? shownFor (starting) : shown;
        EXPECT_EQ (screen->getStartUpdateButton().isEnabled(), buttons.startEnabled) << context;
        EXPECT_EQ (screen->getSelectFileButton().isEnabled(), buttons.othersEnabled) << context;
        EXPECT_EQ (screen->getRefreshButton().isEnabled(), buttons.othersEnabled) << context;
        EXPECT_EQ (screen->getLanguageButton().isEnabled(), buttons.othersEnabled) << context;
        EXPECT_EQ (screen->isQuitAllowed(), buttons.quitAllowed) << context;

        dismissAlerts();
        window = nullptr;
        screen = nullptr;
    }
}

TEST_F (UpdateWorkflow, WaitingToFinishChangesNothingOnScreen)
{
    openScreen();
    screen->requestStep (readyToUpdate);
    screen->requestStep (waitingToFinish);

    EXPECT_EQ (screen->getStep(), (int) waitingToFinish);
    EXPECT_EQ (screen->getStepLabel().getText(), text ("step3"));
    EXPECT_TRUE (screen->getStartUpdateButton().isEnabled());
}

TEST_F (UpdateWorkflow, NormalUpdateWritesEveryBlockAndKeepsTheWindowOpen)
{
    hidsim::SampleImage image;
    image.formatVersion = 0;
    image.payloadSize = 540 * 12;
    auto device = deviceFor (image);
    device.reportPeriod = std::chrono::milliseconds (2); // long enough to see the writing step
    hidsim::addDevice (device);

    openScreen();
    screen->fileChosen (writeImage (image));
    ASSERT_EQ (screen->getStep(), (int) readyToUpdate);
    EXPECT_EQ (screen->getStepLabel().getText(), text ("step3"));
    EXPECT_EQ (screen->getDeviceStatusLabel().getText(), "VEK - Sample Device - Connected");

    screen->getStartUpdateButton().triggerClick();

    ASSERT_TRUE (pumpUntil ([&] { return screen->getStep() == writing; }));
    EXPECT_FALSE (screen->isQuitAllowed()) << "no closing while the flash is written";
    EXPECT_EQ (screen->getStepLabel().getText(), text ("step3.wait"));
    for (auto* button : { &screen->getStartUpdateButton(), &screen->getSelectFileButton(),
                          &screen->getRefreshButton(), &screen->getLanguageButton() })
        EXPECT_FALSE (button->isEnabled());

    ASSERT_TRUE (pumpUntil ([&] { return screen->getStep() == finished; }));
    EXPECT_TRUE (screen->isQuitAllowed());
    EXPECT_EQ (screen->getStepLabel().getText(), text ("step4.ok"));
    EXPECT_EQ (screen->getProgressLabel().getText(), "100.0 %");
    EXPECT_TRUE (pumpUntil ([] { return shownAlertTitles().contains ("Upgrade finished!"); }));

    EXPECT_EQ (hidsim::state (device.path).reports, expectedReports (image));
    EXPECT_EQ (hidsim::state (device.path).openHandles, 0);
}

TEST_F (UpdateWorkflow, ProgressTextFollowsEachBlock)
{
    hidsim::SampleImage image;
    image.formatVersion = 0;
    image.payloadSize = 540 * 8;
    auto device = deviceFor (image);
    device.reportPeriod = std::chrono::milliseconds (3);
    hidsim::addDevice (device);

    openScreen();
    screen->fileChosen (writeImage (image));
    screen->getStartUpdateButton().triggerClick();

    juce::StringArray seen;
    ASSERT_TRUE (pumpUntil ([&]
    {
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
    device.failAtReport = 20;
    device.failCount = 5;
    hidsim::addDevice (device);

    openScreen();
    screen->fileChosen (writeImage (image));
    screen->getStartUpdateButton().triggerClick();

    ASSERT_TRUE (pumpUntil ([&] { return screen->getStep() == failed; }));
    EXPECT_EQ (screen->getStepLabel().getText(), text ("step4.err"));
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
    ASSERT_EQ (screen->getStep(), (int) readyToUpdate);
    screen->getStartUpdateButton().triggerClick();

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
    ASSERT_TRUE (pumpUntil ([&] { return screen->getStep() == finished && ! screen->isUpdateRunning(); }));
    pumpFor (20);

    // A new valid file right after success keeps the success text.
    screen->fileChosen (writeImage (image, "again.bin"));
    EXPECT_EQ (screen->getStepLabel().getText(), text ("step4.ok"));
    EXPECT_FALSE (screen->getStartUpdateButton().isEnabled());

    // The updated device restarts: gone, then back.
    hidsim::removeDevice (device.path);
    screen->usbDeviceChanged (juce::VekLibUSBManager::deviceRemoved);
    ASSERT_TRUE (pumpUntil ([&] { return screen->getStep() == waitingForDevice; }));
    EXPECT_EQ (screen->getStepLabel().getText(), text ("step4.ok"));

    hidsim::addDevice (device);
    screen->usbDeviceChanged (juce::VekLibUSBManager::deviceArrived);
    ASSERT_TRUE (pumpUntil ([&] { return screen->getStep() == readyToUpdate; }));
    EXPECT_EQ (screen->getStepLabel().getText(), text ("step3"));
    EXPECT_TRUE (screen->getStartUpdateButton().isEnabled());
}

TEST_F (UpdateWorkflow, FailureStaysWhenTheDeviceIsUnplugged)
{
    hidsim::SampleImage image;
    image.formatVersion = 0;
    auto device = deviceFor (image);
    device.failAtReport = 0;
    device.failCount = 5;
    hidsim::addDevice (device);

    openScreen();
    screen->fileChosen (writeImage (image));
    screen->getStartUpdateButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return screen->getStep() == failed && ! screen->isUpdateRunning(); }));

    hidsim::removeDevice (device.path);
    screen->refreshDevice();

    EXPECT_EQ (screen->getStep(), (int) failed);
    EXPECT_EQ (screen->getStepLabel().getText(), text ("step4.err"));
    EXPECT_TRUE (screen->getStartUpdateButton().isEnabled());
}

TEST_F (UpdateWorkflow, StartUpdateWithoutImageOrDeviceDoesNothing)
{
    hidsim::SampleImage image;
    image.formatVersion = 0;

    openScreen();
    screen->getStartUpdateButton().setEnabled (true); // as if a stale button were clicked
    screen->getStartUpdateButton().triggerClick();
    pumpFor (50);
    EXPECT_FALSE (screen->isUpdateRunning());
    EXPECT_EQ (screen->getStep(), (int) waitingForDevice);

    screen->fileChosen (writeImage (image)); // valid image, device absent
    screen->getStartUpdateButton().setEnabled (true);
    screen->getStartUpdateButton().triggerClick();
    pumpFor (50);
    EXPECT_FALSE (screen->isUpdateRunning());
    EXPECT_EQ (screen->getStep(), (int) waitingForDevice);
}

TEST_F (UpdateWorkflow, LanguageChangeRepeatsTheFailureAlertInTheNewLanguage)
{
    openScreen();
    screen->requestStep (failed);
    ASSERT_TRUE (shownAlertTitles().contains ("Upgrade failure!"));
    dismissAlerts();

    screen->languageChosen (2);

    EXPECT_EQ (screen->getStepLabel().getText(), juce::String::fromUTF8 ("4.升级失败，再次尝试或者选择其他固件文件。"));
    EXPECT_TRUE (shownAlertTitles().contains (juce::String::fromUTF8 ("升级失败!")));
}
