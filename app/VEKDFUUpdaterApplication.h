#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "style/DefaultLookAndFeel.h"

class MainContentComponent;

/// The application object: one instance, one window, a light default look with a
/// Chinese-capable default typeface, and no quitting while the flash is written.
class VEKDFUUpdaterApplication final : public juce::JUCEApplication
{
public:
    VEKDFUUpdaterApplication();
    ~VEKDFUUpdaterApplication() override;

    const juce::String getApplicationName() override    { return applicationName; }
    const juce::String getApplicationVersion() override { return JUCE_APPLICATION_VERSION_STRING; }
    bool moreThanOneInstanceAllowed() override           { return false; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override;

    class MainWindow;

private:
    bool isQuitAllowed() const;

    DefaultLookAndFeel lookAndFeel { juce::LookAndFeel_V4::getLightColourScheme() };
    const juce::String applicationName { "Device Updater" };
    std::unique_ptr<MainWindow> mainWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VEKDFUUpdaterApplication)
};
