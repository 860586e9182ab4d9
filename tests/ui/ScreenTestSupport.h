#pragma once

#include <gtest/gtest.h>

#include "app/LanguageSettings.h"
#include "kit/TemporaryHome.h"
#include "ui/MainContentComponent.h"
#include "ui/MessageLoop.h"

#include "HidSim.h"
#include "SampleImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

/// The updater screen in a window on the virtual display, with simulated devices,
/// English texts and a settings folder of its own.
class ScreenFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        hidsim::reset();
        settings = std::make_unique<LanguageSettings> ("VEK_ODM/USB_HID_Updater", "config.cfg",
                                                       [] { return juce::String ("en-US"); });
        settings->addBuiltInLanguages();
        settings->setLanguage (settings->getLanguageKey());
    }

    void TearDown() override
    {
        dismissAlerts();
        window = nullptr;
        screen = nullptr;
        dismissAlerts();
        pumpFor (20); // lets posted work find the screen gone
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        hidsim::reset();
    }

    /// Builds the screen and lets its first device search run.
    void openScreen()
    {
        screen = std::make_unique<MainContentComponent> (settings.get());
        window = std::make_unique<juce::DocumentWindow> ("Screen under test", juce::Colours::lightgrey,
                                                         juce::DocumentWindow::closeButton, true);
        window->setContentNonOwned (screen.get(), true);
        window->setVisible (true);
        pumpFor (30);
    }

    /// Writes an image file and returns it.
    juce::File writeImage (const hidsim::SampleImage& image, const juce::String& name = "firmware.bin")
    {
        const auto bytes = image.build();
        auto file = home.getFolder().getChildFile (name);
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }

    static hidsim::DeviceConfig makeDevice (std::uint16_t vendorId, std::uint16_t productId, const std::string& manufacturer,
                                            const std::string& product, const std::string& path)
    {
        hidsim::DeviceConfig device;
        device.vendorId = vendorId;
        device.productId = productId;
        device.manufacturer = juce::String (manufacturer).toWideCharPointer();
        device.product = juce::String (product).toWideCharPointer();
        device.path = path;
        device.versionText = "1.2.3";
        return device;
    }

    /// The device an image names, answering "1.2.3" to the version request.
    static hidsim::DeviceConfig deviceFor (const hidsim::SampleImage& image, const std::string& path = "sim:target")
    {
        return makeDevice (image.vendorId, image.productId, image.manufacturer, image.product, path);
    }

    /// Every report the device should get for this image: nine per whole 540-byte block.
    static std::vector<hidsim::Report> expectedReports (const hidsim::SampleImage& image)
    {
        const auto payload = hidsim::SampleImage::payloadBytes (image.payloadSize, image.seed);
        std::vector<hidsim::Report> reports;

        for (std::size_t block = 0; block < image.payloadSize / 540; ++block)
        {
            for (int index = 0; index < 9; ++index)
            {
                hidsim::Report report (65, 0);
                report[1] = 0x01;
                report[2] = (std::uint8_t) index;
                std::memcpy (report.data() + 5, payload.data() + block * 540 + (std::size_t) index * 60, 60);
                reports.push_back (report);
            }
        }

        return reports;
    }

    juce::String text (const char* key) const   { return juce::translate (key); }

    TemporaryHome home;
    std::unique_ptr<LanguageSettings> settings;
    std::unique_ptr<MainContentComponent> screen;
    std::unique_ptr<juce::DocumentWindow> window;
};
