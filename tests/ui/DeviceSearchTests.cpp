/*
 * Drives the updater's screen against simulated HID devices and checks which device a search picks
 * and what the labels, buttons and device list then show. A test adds devices, opens the screen
 * and chooses an image file, which starts a search. For an image of format 0 the result can be
 * checked as soon as fileChosen returns; for format 2 the device is also asked for its version
 * away from the message thread, so those tests settle the search first. Where the order of events
 * matters, a ReportGate holds back the device's answer until the test releases it.
 */
#include "ui/ScreenTestSupport.h"

class ScreenDeviceSearch : public ScreenFixture {};

// With no image chosen the screen still looks for a device with a default pair of ids and names
// it, but the step stays at selecting a file.
TEST_F (ScreenDeviceSearch, WithoutImageADefaultDeviceWaitsForAFile)
{
    hidsim::addDevice (makeDevice (0x3703, 0x0001, "Maker", "Loader", "sim:default"));

    openScreen();

    EXPECT_EQ (screen->getDeviceStatusLabel().getText(), "Maker - Loader - Device connected. ");
    EXPECT_EQ (screen->getStep(), (int) selectFile);
    EXPECT_EQ (screen->getStepLabel().getText(), text ("step1.ok"));
}

TEST_F (ScreenDeviceSearch, FirstDefaultPairWinsOverTheSecond)
{
    // The device that should lose is added first, so the result shows that the order of the
    // default pairs decides, not the order in which devices appear.
    hidsim::addDevice (makeDevice (0x3703, 0x0001, "M", "Second", "sim:b"));
    hidsim::addDevice (makeDevice (0x9527, 0xC157, "M", "First", "sim:a"));

    openScreen();
    EXPECT_EQ (screen->getDeviceStatusLabel().getText(), "M - First - Device connected. ");
}

// The ids agree, since the device is derived from the image, and only the product text differs,
// "X" against "Y". That alone must keep the device from being found and the start button disabled.
TEST_F (ScreenDeviceSearch, ImageTextsMustMatchTheDeviceExactly)
{
    hidsim::SampleImage image;
    image.formatVersion = 0;
    image.vendorId = 0x1234;
    image.productId = 0x5678;
    image.product = "X";
    auto device = deviceFor (image);
    device.product = L"Y";
    hidsim::addDevice (device);

    openScreen();
    screen->fileChosen (writeImage (image));

    EXPECT_EQ (screen->getDeviceStatusLabel().getText(), "(No device found)");
    EXPECT_EQ (screen->getStep(), (int) waitingForDevice);
    EXPECT_EQ (screen->getStepLabel().getText(), text ("step2"));
    EXPECT_FALSE (screen->getStartUpdateButton().isEnabled());
}

TEST_F (ScreenDeviceSearch, ImageWithoutIdsSearchesTheDefaultPairs)
{
    hidsim::SampleImage image;
    image.formatVersion = 0;
    // A vendor id of 0 means the image names no device. The search then falls back to the default
    // pairs and does not compare the product text, so a device called "P" fits.
    image.vendorId = 0;
    image.product = "Named but ignored";

    hidsim::addDevice (makeDevice (0x9527, 0xC157, "M", "P", "sim:default"));

    openScreen();
    screen->fileChosen (writeImage (image));

    EXPECT_EQ (screen->getDeviceStatusLabel().getText(), "M - P - Connected");
    EXPECT_EQ (screen->getStep(), (int) readyToUpdate);
}

// A device that does not answer the version query is still usable: its version is left empty
// between the two separators, and the step still reaches ready.
TEST_F (ScreenDeviceSearch, FormatTwoImagesShowTheDeviceVersion)
{
    struct Case { bool answers; const char* expected; };
    for (auto c : { Case { true, "VEK - Sample Device - 1.2.3 - Connected" },
                    Case { false, "VEK - Sample Device -  - Connected" } })
    {
        // Both passes share one fixture, so the simulated devices are cleared here, and the window
        // and screen are dropped at the end of the pass, before the next one opens its own.
        hidsim::reset();
        hidsim::SampleImage image; // format 2
        auto device = deviceFor (image);
        device.answersVersion = c.answers;
        hidsim::addDevice (device);

        openScreen();
        screen->fileChosen (writeImage (image));
        // The version arrives from another thread, so the labels are final only after the search
        // has settled.
        settleSearch();

        EXPECT_EQ (screen->getDeviceStatusLabel().getText(), c.expected);
        EXPECT_EQ (screen->getStep(), (int) readyToUpdate);
        EXPECT_EQ (hidsim::state (device.path).openHandles, 0) << "the version query closes the device";
        window = nullptr;
        screen = nullptr;
    }
}

TEST_F (ScreenDeviceSearch, NotificationsScheduleASearchThatFindsAPluggedDevice)
{
    hidsim::SampleImage image;
    image.formatVersion = 0;

    openScreen();
    screen->fileChosen (writeImage (image));
    ASSERT_EQ (screen->getStep(), (int) waitingForDevice);

    hidsim::addDevice (deviceFor (image));

    // Delivered from another thread, as the watcher does.
    std::thread watcher ([&] { screen->usbDeviceChanged (VekLibUSBManager::deviceArrived); });
    // Joined before the loop is pumped, so the notification has been handed over in full and the
    // thread no longer uses the screen. The search it asks for then runs from the message loop,
    // which pumpUntil keeps going until the step changes.
    watcher.join();

    EXPECT_TRUE (pumpUntil ([&] { return screen->getStep() == readyToUpdate; }));
    EXPECT_EQ (screen->getStepLabel().getText(), text ("step3"));
}

// A bad file replaces the good one: the description is emptied, yet the path box shows the
// rejected file. The device search is a separate matter and must not lift the error.
TEST_F (ScreenDeviceSearch, InvalidFileEmptiesTheDescriptionAndKeepsTheDeviceLine)
{
    hidsim::SampleImage image;
    image.formatVersion = 0;
    image.vendorId = 0x9527; // a default pair, so the device is still found without an image
    image.productId = 0xC157;
    hidsim::addDevice (deviceFor (image));

    openScreen();
    screen->fileChosen (writeImage (image));
    EXPECT_TRUE (screen->getInfoEditor().getText().startsWith ("Product: Sample Device\nVersion: 1.0.0\n"));
    EXPECT_TRUE (screen->getInfoEditor().getText().contains ("Sample firmware"));

    auto notAnImage = home.getFolder().getChildFile ("notes.bin");
    notAnImage.replaceWithText ("hello");
    screen->fileChosen (notAnImage);

    EXPECT_TRUE (screen->getInfoEditor().getText().isEmpty());
    EXPECT_EQ (screen->getStep(), (int) fileInvalid);
    EXPECT_EQ (screen->getStepLabel().getText(), text ("step1.err"));
    EXPECT_FALSE (screen->getStartUpdateButton().isEnabled());
    EXPECT_EQ (screen->getPathEditor().getText(), notAnImage.getFullPathName());

    screen->refreshDevice();
    // The wording has gone back to "Device connected. ", the one used when no image is loaded. The
    // device is found through its default pair, but finding it does not move the step away from
    // fileInvalid.
    EXPECT_EQ (screen->getDeviceStatusLabel().getText(), "VEK - Sample Device - Device connected. ");
    EXPECT_EQ (screen->getStep(), (int) fileInvalid);
}

TEST_F (ScreenDeviceSearch, LanguageChangeRedrawsEveryText)
{
    hidsim::SampleImage image;
    image.formatVersion = 0;
    hidsim::addDevice (deviceFor (image));

    openScreen();
    screen->fileChosen (writeImage (image));
    ASSERT_EQ (screen->getStep(), (int) readyToUpdate);

    // Choice 3 selects zh-TW and choice 1 English, while 0 stands for a dismissed menu and leaves
    // the language as it was.
    screen->languageChosen (3);

    EXPECT_EQ (settings->getLanguageKey(), "zh-TW");
    EXPECT_EQ (screen->getLanguageButton().getButtonText(), juce::String::fromUTF8 ("繁體中文"));
    EXPECT_EQ (screen->getStartUpdateButton().getButtonText(), juce::String::fromUTF8 ("開始升級"));
    EXPECT_EQ (screen->getRefreshButton().getButtonText(), juce::String::fromUTF8 ("刷新"));
    EXPECT_EQ (screen->getStepLabel().getText(), juce::String::fromUTF8 ("3.設備已連接。點擊‘開始升級’按鈕繼續。"));
    EXPECT_EQ (screen->getDeviceStatusLabel().getText(), juce::String::fromUTF8 ("VEK - Sample Device - 已連接"));
    EXPECT_TRUE (screen->getInfoEditor().getText().startsWith (juce::String::fromUTF8 ("產品：Sample Device\n")));
    // The description inside the image is also picked by language: the Chinese text replaces the
    // English one instead of being added to it.
    EXPECT_TRUE (screen->getInfoEditor().getText().contains (juce::String::fromUTF8 ("範例韌體")));
    EXPECT_FALSE (screen->getInfoEditor().getText().contains ("Sample firmware"));

    screen->languageChosen (0); // dismissed
    EXPECT_EQ (settings->getLanguageKey(), "zh-TW");

    screen->languageChosen (1);
    EXPECT_EQ (settings->getLanguageKey(), "en");
    EXPECT_EQ (screen->getLanguageButton().getButtonText(), "English");
}

TEST_F (ScreenDeviceSearch, TheVersionQueryRunsOffTheMessageThread)
{
    hidsim::SampleImage image; // format 2: the device is asked for its version
    const auto device = deviceFor (image);
    hidsim::addDevice (device);
    openScreen();

    // The gate has to exist before the file is chosen, because choosing it is what sends the
    // version request.
    ReportGate gate (ReportGate::isVersionRequest);
    screen->fileChosen (writeImage (image));

    // The device holds its answer: the screen returned and its message loop keeps running.
    ASSERT_TRUE (gate.waitUntilHeld());
    EXPECT_TRUE (gate.isHolding()) << "the message thread waited for the device";
    EXPECT_NE (screen->getStep(), (int) readyToUpdate);
    EXPECT_TRUE (screen->isDeviceSearchPending());

    bool loopRan = false;
    juce::MessageManager::callAsync ([&] { loopRan = true; });
    // The posted function can run only if the message loop is turning. The gate is checked again
    // afterwards, so the loop is known to have run while the device was still silent, not after it
    // had answered.
    EXPECT_TRUE (pumpUntil ([&] { return loopRan; }));
    EXPECT_TRUE (gate.isHolding());

    gate.release();
    settleSearch();
    EXPECT_EQ (screen->getDeviceStatusLabel().getText(), "VEK - Sample Device - 1.2.3 - Connected");
    EXPECT_EQ (screen->getStep(), (int) readyToUpdate);
}

// The slow device's request is held, a second image is chosen and finishes its own search, and
// only then is the old answer let through. It must not overwrite the newer result.
TEST_F (ScreenDeviceSearch, AnAnswerThatArrivesAfterANewerSearchStartedIsDropped)
{
    hidsim::SampleImage slow; // format 2, its device slow to answer
    hidsim::SampleImage quick;
    quick.formatVersion = 0;
    quick.vendorId = 0x1111;
    quick.productId = 0x2222;
    quick.product = "Quick Device";
    hidsim::addDevice (deviceFor (slow, "sim:slow"));
    hidsim::addDevice (deviceFor (quick, "sim:quick"));
    openScreen();

    ReportGate gate (ReportGate::isVersionRequest);
    screen->fileChosen (writeImage (slow, "slow.bin"));
    ASSERT_TRUE (gate.waitUntilHeld());

    // The quick image has format 0 and sends no version request, so its search completes while the
    // gate still holds the slow one.
    screen->fileChosen (writeImage (quick, "quick.bin"));
    EXPECT_EQ (screen->getDeviceStatusLabel().getText(), "VEK - Quick Device - Connected");

    gate.release();
    settleSearch();
    // One request shows that the slow search really reached its device, so there was an old answer
    // to drop.
    EXPECT_EQ (versionRequests ("sim:slow"), 1);
    EXPECT_EQ (screen->getDeviceStatusLabel().getText(), "VEK - Quick Device - Connected") << "the old answer was shown";
    EXPECT_EQ (screen->getStep(), (int) readyToUpdate);
}

// Each search of this format 2 image sends one version request, so the requests count the
// searches. Choosing the file makes 1 and the burst of four adds one, giving 2. The search held at
// the gate is the 3rd, and the three calls made meanwhile share the 4th.
TEST_F (ScreenDeviceSearch, NotificationsInABurstMakeOneSearchAndOneMoreWhileItRuns)
{
    hidsim::SampleImage image;
    const auto device = deviceFor (image);
    hidsim::addDevice (device);
    openScreen();
    screen->fileChosen (writeImage (image));
    settleSearch();
    ASSERT_EQ (versionRequests (device.path), 1);

    // One plug: hidraw and usb_device both report it, each more than once.
    for (int i = 0; i < 4; ++i)
        screen->scheduleDeviceSearch();
    settleSearch();
    EXPECT_EQ (versionRequests (device.path), 2) << "one search for the whole burst";

    // Requests while a search waits for its answer: exactly one more search after it.
    ReportGate gate (ReportGate::isVersionRequest);
    screen->scheduleDeviceSearch();
    // The later calls must come while a search is under way. Without this wait they could join the
    // search that has not started yet, and the count would end at 3.
    ASSERT_TRUE (gate.waitUntilHeld());
    for (int i = 0; i < 3; ++i)
        screen->scheduleDeviceSearch();
    gate.release();
    settleSearch();
    EXPECT_EQ (versionRequests (device.path), 4);
}

TEST_F (ScreenDeviceSearch, SeveralFittingDevicesAreListedAndOnlyTheChosenOneIsWritten)
{
    hidsim::SampleImage image;
    image.formatVersion = 0;
    hidsim::addDevice (deviceFor (image, "sim:first"));
    openScreen();
    screen->fileChosen (writeImage (image));
    settleSearch();
    EXPECT_FALSE (screen->getDeviceCombo().isVisible()) << "one device: the screen as it always was";
    EXPECT_EQ (screen->getDeviceStatusLabel().getText(), "VEK - Sample Device - Connected");

    hidsim::addDevice (deviceFor (image, "sim:second"));
    screen->scheduleDeviceSearch();
    settleSearch();

    auto& combo = screen->getDeviceCombo();
    ASSERT_TRUE (combo.isVisible());
    ASSERT_EQ (combo.getNumItems(), 2);
    EXPECT_EQ (combo.getSelectedItemIndex(), 0) << "the first stays chosen";
    EXPECT_TRUE (screen->getDeviceStatusLabel().getText().startsWith ("2 devices fit - VEK - Sample Device"))
        << screen->getDeviceStatusLabel().getText();

    // Choose the other one, by its item (the order is the HID layer's).
    const auto itemOf = [&] (const char* path) { return combo.getItemText (0).contains (path) ? 0 : 1; };
    // The synchronous notification makes the list report the choice before this call returns, so
    // settleSearch already sees its effect.
    combo.setSelectedItemIndex (itemOf ("sim:second"), juce::sendNotificationSync);
    settleSearch();
    ASSERT_EQ (screen->getStep(), (int) readyToUpdate);

    // The chosen device leaves: no other one takes its place.
    hidsim::removeDevice ("sim:second");
    screen->scheduleDeviceSearch();
    settleSearch();
    EXPECT_TRUE (combo.isVisible()) << "the list stays, to choose again";
    // A ComboBox reports id 0 when nothing is selected. Falling back to the remaining device would
    // let the next click write to one the user did not pick.
    EXPECT_EQ (combo.getSelectedId(), 0) << "no device chosen";
    EXPECT_FALSE (screen->getStartUpdateButton().isEnabled());
    EXPECT_TRUE (screen->getDeviceStatusLabel().getText().contains (text ("(no device chosen)")))
        << screen->getDeviceStatusLabel().getText();

    // It comes back; chosen again, it alone gets the firmware.
    hidsim::addDevice (deviceFor (image, "sim:second"));
    screen->scheduleDeviceSearch();
    settleSearch();
    // The test chooses the device again itself; it does not count on the return alone restoring
    // the choice.
    combo.setSelectedItemIndex (itemOf ("sim:second"), juce::sendNotificationSync);
    settleSearch();
    ASSERT_EQ (screen->getStep(), (int) readyToUpdate);

    // triggerClick only posts the click, so the update starts and advances while pumpUntil runs
    // the message loop.
    screen->getStartUpdateButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return screen->getStep() == finished; }));
    EXPECT_EQ (dataReports ("sim:second"), expectedReports (image));
    EXPECT_TRUE (dataReports ("sim:first").empty()) << "the device that was not chosen got firmware";
}

TEST_F (ScreenDeviceSearch, TheDeviceListOfSeveralDevicesLeavesTheWholeDescriptionReadable)
{
    hidsim::SampleImage image;
    image.formatVersion = 0;
    hidsim::addDevice (deviceFor (image, "sim:first"));
    hidsim::addDevice (deviceFor (image, "sim:second"));
    openScreen();
    const auto size = screen->getBounds();
    // Taken while no list is shown, as the reference for where the description box normally ends.
    const auto oneDeviceInfo = screen->getInfoEditor().getBounds();
    screen->fileChosen (writeImage (image));
    settleSearch();

    auto& combo = screen->getDeviceCombo();
    ASSERT_TRUE (combo.isVisible());
    EXPECT_EQ (screen->getBounds(), size) << "the window keeps its size";

    // Nothing visible is drawn over the list, and the list over nothing: the description box
    // starts below it and still ends above the progress bar.
    for (auto* child : screen->getChildren())
    {
        if (child == &combo || ! child->isVisible())
            continue;

        // Both rectangles are relative to the screen, their common parent, so they can be compared
        // directly. Edges that merely touch do not count as intersecting.
        EXPECT_FALSE (child->getBounds().intersects (combo.getBounds()))
            << child->getName() << " " << child->getBounds().toString() << " over the list " << combo.getBounds().toString();
    }

    const auto info = screen->getInfoEditor().getBounds();
    // The box gives up room at its top only; its lower edge stays where it was.
    EXPECT_EQ (info.getBottom(), oneDeviceInfo.getBottom());
    EXPECT_TRUE (screen->getInfoEditor().getText().contains ("Product:")) << screen->getInfoEditor().getText();

    // The first lines of the description lie inside the box, below the list.
    EXPECT_GE (info.getY() + screen->getInfoEditor().getTopIndent(), combo.getBottom());
}
