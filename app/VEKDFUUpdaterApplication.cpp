#include "app/VEKDFUUpdaterApplication.h"

#include "app/DisplayRefresh.h"
#include "app/MainWindow.h"
#include "app/QuitOnSignal.h"
#include "app/SingleInstance.h"
#include "kit/util/SignalWatcher.h"

VEKDFUUpdaterApplication::VEKDFUUpdaterApplication()
{
    juce::Desktop::setScreenSaverEnabled (false);
}

VEKDFUUpdaterApplication::~VEKDFUUpdaterApplication()
{
    juce::Desktop::setScreenSaverEnabled (true);
}

void VEKDFUUpdaterApplication::initialise (const juce::String&)
{
    singleInstance = std::make_unique<SingleInstance> (SingleInstance::defaultFolder(), [this]
    {
        if (mainWindow != nullptr)
            mainWindow->toFront (true);
    });

    if (! singleInstance->isFirst())
    {
        setApplicationReturnValue (0);
        quit();
        return;
    }

    // The look finds its Chinese-capable typeface when the first text is drawn.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    mainWindow = std::make_unique<MainWindow> (getApplicationName());
    displayRefresh = std::make_unique<DisplayRefresh>();

    quitOnSignal = std::make_unique<QuitOnSignal> (*mainWindow, [this] (int exitCode)
    {
        setApplicationReturnValue (exitCode);
        quit();
    });

    // Replaces JUCE's SIGINT handler, which would quit without asking the screen. A window
    // outlives the terminal it was started from: a hangup changes nothing.
    signalWatcher = std::make_unique<SignalWatcher> ([this] (int signalNumber)
    {
        if (signalNumber == SIGINT || signalNumber == SIGTERM)
            quitOnSignal->signalReceived (signalNumber);
    });
}

void VEKDFUUpdaterApplication::shutdown()
{
    signalWatcher = nullptr;
    quitOnSignal = nullptr;
    displayRefresh = nullptr;
    mainWindow = nullptr;
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    singleInstance = nullptr;
}

bool VEKDFUUpdaterApplication::isQuitAllowed() const
{
    return mainWindow == nullptr || mainWindow->isQuitAllowed();
}

void VEKDFUUpdaterApplication::systemRequestedQuit()
{
    if (isQuitAllowed())
        quit();
}
