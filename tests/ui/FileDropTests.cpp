// Files dropped on the window, through JUCE's drag-and-drop target interface: a drop does
// what Select File... does with the same file, and nothing while an update runs.

#include "ui/ScreenTestSupport.h"

namespace
{
/// Everything on the screen that choosing a file may change or must leave alone, one line each.
std::string screenState (MainContentComponent& screen)
{
    // The state is built as one line per item, so that a failed comparison of two states shows
    // which items differ.
    const auto flag = [] (bool b) { return b ? "yes" : "no"; };
    juce::String s;
    s << "step: " << screen.getStep() << "\n"
      << "step text: " << screen.getStepLabel().getText() << "\n"
      << "path: " << screen.getPathEditor().getText() << "\n"
      << "description: " << screen.getInfoEditor().getText() << "\n"
      << "status line: " << screen.getDeviceStatusLabel().getText() << "\n"
      << "progress: " << screen.getProgressLabel().getText() << "\n"
      << "image: " << screen.getSession().getImage().getPath() << "\n"
      << "start enabled: " << flag (screen.getStartUpdateButton().isEnabled()) << "\n"
      << "select file enabled: " << flag (screen.getSelectFileButton().isEnabled()) << "\n"
      << "refresh enabled: " << flag (screen.getRefreshButton().isEnabled()) << "\n"
      << "language: " << screen.getLanguageButton().getButtonText() << "\n"
      << "device list shown: " << flag (screen.getDeviceCombo().isVisible()) << "\n"
      << "quit allowed: " << flag (screen.isQuitAllowed()) << "\n"
      << "alerts: " << shownAlertTitles().joinIntoString (", ") << "\n";
    return s.toStdString();
}

// The tests compare snapshots: one screen is given a file through fileChosen, another through the
// drop interface, and the two texts must match. Both helpers settle the search first, so that a
// snapshot never catches a version query halfway.
class FileDrop : public ScreenFixture
{
protected:
    /// A screen as a new window shows it, the earlier one gone.
    void reopenScreen()
    {
        // Alerts go first because their titles are part of the state and would carry over into the
        // next snapshot. The loop then runs briefly with the old screen gone, so that messages
        // still queued are handled before the new screen opens.
        dismissAlerts();
        window = nullptr;
        screen = nullptr;
        pumpFor (20);
        openScreen();
    }

    /// What the screen shows once `file` was chosen the way Select File... hands it over.
    std::string stateAfterChoosing (const juce::File& file)
    {
        screen->fileChosen (file);
        settleSearch();
        return screenState (*screen);
    }

    /// What the screen shows once `files` were dropped on it; whether it wanted them.
    std::string stateAfterDropping (const juce::StringArray& files, bool& interested)
    {
        // The file is dropped whatever the answer was, so the tests also cover a drop handler that
        // is called after the screen said no.
        interested = screen->isInterestedInFileDrag (files);
        screen->filesDropped (files, 40, 40);
        settleSearch();
        return screenState (*screen);
    }
};
} // namespace

TEST_F (FileDrop, OneDroppedFileChangesWhatSelectFileChangesAndNothingElse)
{
    hidsim::SampleImage image;
    hidsim::SampleImage otherDevice;
    // A different product id and name make this image fit no connected device, so the search comes
    // back empty.
    otherDevice.productId = 0x0F0F;
    otherDevice.product = "Device Not Connected";
    hidsim::addDevice (deviceFor (image));

    struct Case
    {
        const char* what;
        std::function<juce::File()> make;
    };

    const Case cases[] = {
        { "an image for the connected device", [&] { return writeImage (image, "for connected.bin"); } },
        { "an image for a device not there",   [&] { return writeImage (otherDevice, "for absent.bin"); } },
        { "a file with another magic",         [&] { auto f = home.getFolder().getChildFile ("notes.bin");
                                                     f.replaceWithText (juce::String::repeatedString ("not an image ", 100));
                                                     return f; } },
        { "a folder",                          [&] { auto f = home.getFolder().getChildFile ("a folder.bin");
                                                     f.createDirectory();
                                                     return f; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Made once per case, so both screens get the very same file and the paths in their states
        // agree.
        const auto file = c.make();

        reopenScreen();
        const auto fresh = screenState (*screen);
        const auto chosen = stateAfterChoosing (file);

        reopenScreen();
        // Equal results mean something only if both screens started equal.
        ASSERT_EQ (screenState (*screen), fresh) << "both screens start alike";
        bool interested = false;
        const auto dropped = stateAfterDropping ({ file.getFullPathName() }, interested);

        EXPECT_TRUE (interested);
        EXPECT_EQ (dropped, chosen);
        // Guards against an empty success: if neither way did anything, the two states would match
        // as well.
        EXPECT_NE (dropped, fresh) << "the drop was not taken";
    }
}

TEST_F (FileDrop, ADropOnAChosenImageReplacesItAsSelectFileWould)
{
    hidsim::SampleImage image;
    hidsim::addDevice (deviceFor (image));
    const auto first = writeImage (image, "first.bin");
    const auto notAnImage = home.getFolder().getChildFile ("readme.txt");
    notAnImage.replaceWithText ("VEK but not DFU");

    openScreen();
    // The first image is loaded in both runs, so what is compared is the replacing of a good image
    // by a bad file, leftovers included.
    stateAfterChoosing (first);
    const auto chosen = stateAfterChoosing (notAnImage);

    reopenScreen();
    stateAfterChoosing (first);
    bool interested = false;
    EXPECT_EQ (stateAfterDropping ({ notAnImage.getFullPathName() }, interested), chosen);
    EXPECT_TRUE (interested);
    // Checks the outcome itself, since the comparison above would also pass if both ways were
    // wrong alike.
    EXPECT_EQ (screen->getStep(), (int) fileInvalid);
    EXPECT_TRUE (screen->getInfoEditor().isEmpty());
}

TEST_F (FileDrop, SeveralFilesOrNoneAreNotTaken)
{
    hidsim::SampleImage image;
    hidsim::addDevice (deviceFor (image));
    const auto a = writeImage (image, "a.bin");
    const auto b = writeImage (image, "b.bin");

    // Two different files, the same file twice, and nothing at all. The repeated path shows that
    // the number of entries counts, not the number of distinct files.
    const juce::StringArray drops[] = {
        { a.getFullPathName(), b.getFullPathName() },
        { a.getFullPathName(), a.getFullPathName() },
        {},
    };

    openScreen();
    // One screen serves all the drops, so a change made by an earlier one would also show up in
    // the later comparisons.
    const auto before = screenState (*screen);

    for (const auto& files : drops)
    {
        SCOPED_TRACE (files.joinIntoString (" | ").toStdString());
        // Starts as true so that the expected false has to come from the screen.
        bool interested = true;
        EXPECT_EQ (stateAfterDropping (files, interested), before);
        EXPECT_FALSE (interested);
    }
}

// Starts each test with an image chosen and its device ready, and keeps a second image at hand to
// drop during the update. A refused drop must leave the screen alone and must not change what is
// written to the device.
class FileDropWhileUpdating : public FileDrop
{
protected:
    void SetUp() override
    {
        FileDrop::SetUp();
        image.formatVersion = 0;
        // This is 6480 bytes. The payload must stay large enough for the test below that stops the
        // update at report 10.
        image.payloadSize = 540 * 12;
        hidsim::addDevice (device);

        auto other = image;
        // The version differs from the chosen image's, so the two files can be told apart if the
        // wrong one is loaded.
        other.version = "9.9.9";
        otherFile = writeImage (other, "other.bin");

        openScreen();
        screen->fileChosen (writeImage (image));
        // A fatal failure in SetUp keeps googletest from running the test body, so no update is
        // started from a wrong step.
        ASSERT_EQ (screen->getStep(), (int) readyToUpdate);
    }

    /// A drop of another image is not wanted and changes nothing on the screen.
    void expectDropChangesNothing()
    {
        // Three ways in are tried: the question whether a drag is wanted, the drop itself, and a
        // file opened from outside. No messages are pumped here, so the update cannot move the
        // screen between the two snapshots.
        const auto before = screenState (*screen);
        EXPECT_FALSE (screen->isInterestedInFileDrag ({ otherFile.getFullPathName() }));
        screen->filesDropped ({ otherFile.getFullPathName() }, 40, 40);
        EXPECT_FALSE (screen->openFileFromOutside (otherFile));
        EXPECT_EQ (screenState (*screen), before);
    }

    /// The update ends as if nothing had been dropped, and files are taken again.
    void expectTheChosenImageWritten()
    {
        ASSERT_TRUE (pumpUntil ([&] { return screen->getStep() == finished; }));
        EXPECT_EQ (dataReports (device.path), expectedReports (image)) << "the image written is the one chosen";
        // The refusal must end with the update, or the user could not choose another image by
        // dropping it.
        EXPECT_TRUE (screen->isInterestedInFileDrag ({ otherFile.getFullPathName() }));
    }

    hidsim::SampleImage image;
    // Initialised from the image above, so the image must stay declared first. It is built before
    // SetUp changes the format and payload size, neither of which is carried over to it.
    const hidsim::DeviceConfig device = deviceFor (image);
    juce::File otherFile;
};

TEST_F (FileDropWhileUpdating, ADropAtTheStartUpdateClickChangesNothing)
{
    // Before the thread reports anything: Select File... is still enabled then.
    screen->buttonClicked (&screen->getStartUpdateButton());
    // The click handler was called directly, not through triggerClick, so the update is already
    // running although the message loop has not turned since. The drop that follows falls into
    // that short stretch.
    ASSERT_TRUE (screen->isUpdateRunning());
    expectDropChangesNothing();
    expectTheChosenImageWritten();
}

TEST_F (FileDropWhileUpdating, ADropWhileTheFlashIsWrittenChangesNothing)
{
    // Holding the update at report 10 keeps it in the middle of writing for as long as the test
    // needs, so the drop does not race against the end of the update.
    ReportGate gate (ReportGate::atReport (10));
    screen->getStartUpdateButton().triggerClick();
    ASSERT_TRUE (gate.waitUntilHeld());
    // The held report alone is not enough: the step on the screen changes through the message
    // loop, and the snapshots have to be taken after that change.
    ASSERT_TRUE (pumpUntil ([&] { return screen->getStep() == writing; })) << "step " << screen->getStep();

    expectDropChangesNothing();
    // Gives anything the drop may have queued a chance to run while the update is still held,
    // before the reports sent to the device are compared.
    pumpFor (20);

    gate.release();
    expectTheChosenImageWritten();
}
