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
        settleSearch();
    }

    /// Runs the message loop until no device search is scheduled or waiting for a version answer.
    void settleSearch()
    {
        ASSERT_TRUE (pumpUntil ([&] { return ! screen->isDeviceSearchPending(); })) << "the device search never ended";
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

    /// The firmware data reports a device received (version requests left out).
    static std::vector<hidsim::Report> dataReports (const std::string& path)
    {
        std::vector<hidsim::Report> data;
        for (auto& r : hidsim::state (path).reports)
            if (r.size() > 1 && r[1] == 0x01)
                data.push_back (r);
        return data;
    }

    /// How many "V" version requests a device received.
    static int versionRequests (const std::string& path)
    {
        int count = 0;
        for (auto& r : hidsim::state (path).reports)
            count += r.size() > 1 && r[1] == 'V' ? 1 : 0;
        return count;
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

    /// The step text as the screen lets it be read: the label's, or the whole text at the top
    /// of the description box when the label has room for its first sentence only.
    juce::String readableStepText() const
    {
        const auto label = screen->getStepLabel().getText();
        const auto info = screen->getInfoEditor().getText();
        const auto top = info.upToFirstOccurrenceOf ("\n\n", false, false);
        return info.contains ("\n\n") && top.startsWith (label) ? top : label;
    }

    TemporaryHome home;
    std::unique_ptr<LanguageSettings> settings;
    std::unique_ptr<MainContentComponent> screen;
    std::unique_ptr<juce::DocumentWindow> window;
};

/// Holds the thread that writes to a simulated device right after the first report that
/// `holds` picks was accepted, until release() (or the gate's end). Lets a test look at the
/// screen while a transfer or a version query is under way, without racing it. `holds` gets
/// the report's number among all accepted reports since the gate was made, from 1.
class ReportGate
{
public:
    explicit ReportGate (std::function<bool (int number, const hidsim::Report&)> holds)
        : state (std::make_shared<State>())
    {
        // The simulator calls a copy of the observer: the count lives in the shared state.
        hidsim::setReportObserver ([s = state, holds] (const std::string&, const hidsim::Report& report)
        {
            if (! holds (++s->reports, report) || s->used.exchange (true))
                return;

            s->holding = true;
            s->held.signal();
            s->released.wait (20000);
            s->holding = false;
        });
    }

    ~ReportGate()
    {
        release();
        hidsim::setReportObserver ({});
    }

    /// Runs the message loop until the writer is held.
    bool waitUntilHeld()            { return pumpUntil ([this] { return state->held.wait (0); }); }
    bool isHolding() const          { return state->holding; }
    void release()                  { state->released.signal(); }

    static bool isVersionRequest (int, const hidsim::Report& r)   { return r.size() > 1 && r[1] == 'V'; }

    /// Picks the report with this number.
    static std::function<bool (int, const hidsim::Report&)> atReport (int wanted)
    {
        return [wanted] (int number, const hidsim::Report&) { return number == wanted; };
    }

private:
    struct State
    {
        std::atomic<int> reports { 0 };
        std::atomic<bool> used { false };
        std::atomic<bool> holding { false };
        juce::WaitableEvent held, released { true };
    };

    std::shared_ptr<State> state;
};
