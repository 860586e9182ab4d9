#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "style/DefaultLookAndFeel.h"

class DisplayRefresh;
class QuitOnSignal;
class SignalWatcher;
class SingleInstance;

/// The application object: one running program per user session, one window, a light
/// default look with a Chinese-capable default typeface, and no quitting while the flash
/// is written (SIGINT and SIGTERM stop the update first and end with 130 or 143).
class VEKDFUUpdaterApplication final : public juce::JUCEApplication
{
public:
    VEKDFUUpdaterApplication();
    ~VEKDFUUpdaterApplication() override;

    const juce::String getApplicationName() override    { return applicationName; }
    const juce::String getApplicationVersion() override { return JUCE_APPLICATION_VERSION_STRING; }
    // SingleInstance keeps one program per user session; JUCE's lock is machine-wide.
    bool moreThanOneInstanceAllowed() override           { return true; }

    /// A second start of the user session brings the running window to the front and ends
    /// with exit code 0 without opening a window.
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    class MainWindow;

private:
    bool isQuitAllowed() const;

    DefaultLookAndFeel lookAndFeel { juce::LookAndFeel_V4::getLightColourScheme() };
    const juce::String applicationName { "Device Updater" };
    std::unique_ptr<SingleInstance> singleInstance;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<DisplayRefresh> displayRefresh;
    std::unique_ptr<QuitOnSignal> quitOnSignal;
    std::unique_ptr<SignalWatcher> signalWatcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VEKDFUUpdaterApplication)
};
