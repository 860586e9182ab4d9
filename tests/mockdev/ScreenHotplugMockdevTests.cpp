/*
 * Runs the application's main screen against an emulated hidraw device and checks that plugging it
 * in moves the screen on without user action. A firmware image with known ids and texts is written
 * to a temporary home and chosen while no device is there. Only then is the matching device added,
 * so the step to readyToUpdate can come only from the hotplug path.
 */
#include <gtest/gtest.h>

#include "MockdevTestbed.h"
#include "SampleImage.h"
#include "app/LanguageSettings.h"
#include "kit/TemporaryHome.h"
#include "ui/MainContentComponent.h"
#include "ui/MessageLoop.h"

// The whole chain with the real libraries: a uevent reaches the watcher, the screen searches
// through the real hidapi-hidraw and finds the emulated device.
TEST (ScreenHotplugMockdev, PluggingTheImagesDeviceMakesTheScreenReadyWithoutAClick)
{
    MockdevTestbed testbed; // before the screen: its watcher must see the emulated system
    ASSERT_TRUE (testbed.isMocked());

    TemporaryHome home;
    LanguageSettings settings ("VEK_ODM/USB_HID_Updater", "config.cfg", [] { return juce::String ("en"); });
    settings.addBuiltInLanguages();
    settings.setLanguage (settings.getLanguageKey());

    hidsim::SampleImage image;
    image.formatVersion = 0;
    image.vendorId = 0x1234;
    image.productId = 0xABCD;
    image.manufacturer = "ProbeCorp";
    image.product = "ProbeWidget";
    const auto bytes = image.build();
    const auto file = home.getFolder().getChildFile ("firmware.bin");
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

    {
        // The block destroys the screen before the settings it points to.
        MainContentComponent screen (&settings);
        // The first search must be over, so that "No device found" below is the result of a
        // finished search.
        ASSERT_TRUE (pumpUntil ([&] { return ! screen.isDeviceSearchPending(); }));
        screen.fileChosen (file);
        ASSERT_EQ (screen.getStep(), (int) waitingForDevice);
        ASSERT_EQ (screen.getDeviceStatusLabel().getText(), "(No device found)");

        // These ids and texts repeat the image's.
        MockdevTestbed::HidrawDevice device;
        device.vendorId = 0x1234;
        device.productId = 0xABCD;
        device.manufacturer = "ProbeCorp";
        device.product = "ProbeWidget";
        ASSERT_FALSE (testbed.addHidraw (device).node.empty());

        EXPECT_TRUE (pumpUntil ([&] { return screen.getStep() == readyToUpdate; }))
            << "step " << screen.getStep();
        EXPECT_EQ (screen.getStepLabel().getText(), juce::translate ("step3"));
        EXPECT_EQ (screen.getDeviceStatusLabel().getText(), "ProbeCorp - ProbeWidget - Connected");
        EXPECT_TRUE (screen.getStartUpdateButton().isEnabled());
    }

    pumpFor (20);
    // The mappings are global to the process, so they are cleared for the tests that follow.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}
