#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "style/DefaultLookAndFeel.h"

class DisplayRefresh;
class QuitOnSignal;
class SignalWatcher;
class SingleInstance;
class StationWindow;

/// The application object: one running program per user session, one window, a light
/// default look with a Chinese-capable default typeface, and no quitting while the flash
/// is written (SIGINT and SIGTERM stop the update first and end with 130). Without a display it
/// says so in one line and ends with noDisplayExitCode before JUCE's desktop is touched.
class VEKDFUUpdaterApplication final : public juce::JUCEApplication
{
public:
    VEKDFUUpdaterApplication();
    ~VEKDFUUpdaterApplication() override;

    const juce::String getApplicationName() override    { return applicationName; }
    const juce::String getApplicationVersion() override { return JUCE_APPLICATION_VERSION_STRING; }
    // SingleInstance keeps one program per user session; JUCE's lock is machine-wide.
    bool moreThanOneInstanceAllowed() override           { return true; }

    /// The command line is read for one thing only: a single argument that names an existing
    /// file opens it as a file chosen with Select File... (ImageArgument); any other command
    /// line is ignored; but `--station PROFILE` opens the station window alone (StationWindow),
    /// beside any other start. A second start of the user session hands that file (or nothing) to the
    /// running window, which opens it and comes to the front, and ends with exit code 0
    /// without opening a window.
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    class MainWindow;

    /// The exit code of a start without a display.
    static constexpr int noDisplayExitCode = 1;

private:
    bool isQuitAllowed() const;

    /// `--station PROFILE`: the station window alone, or the reason the profile is refused.
    void startStation (const juce::File& profile);

    /// A later start of the session handed over `imagePath` (empty: it named no image).
    void laterStart (const juce::String& imagePath);

    DefaultLookAndFeel lookAndFeel { juce::LookAndFeel_V4::getLightColourScheme() };
    const juce::String applicationName { "Device Updater" };
    const juce::String displayProblem;   ///< empty when the window can be opened (DisplayCheck)
    std::unique_ptr<SingleInstance> singleInstance;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<DisplayRefresh> displayRefresh;
    std::unique_ptr<QuitOnSignal> quitOnSignal;
    std::unique_ptr<SignalWatcher> signalWatcher;
    std::unique_ptr<StationWindow> stationWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VEKDFUUpdaterApplication)
};
