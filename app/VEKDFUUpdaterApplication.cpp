#include "app/VEKDFUUpdaterApplication.h"

#include "app/DisplayCheck.h"
#include "app/DisplayRefresh.h"
#include "app/ImageArgument.h"
#include "app/LanguageSettings.h"
#include "app/MainWindow.h"
#include "app/QuitOnSignal.h"
#include "app/SingleInstance.h"
#include "kit/util/SignalWatcher.h"
#include "kit/util/TranslationCatalogue.h"
#include "resources/Catalogues.h"
#include "ui/MainContentComponent.h"
#include "ui/station/StationWindow.h"

#include <iostream>

VEKDFUUpdaterApplication::VEKDFUUpdaterApplication()
    : displayProblem (DisplayCheck::problem())
{
    // Nothing of JUCE's desktop is touched without a display: it would crash.
    if (displayProblem.isEmpty())
        juce::Desktop::setScreenSaverEnabled (false);
}

VEKDFUUpdaterApplication::~VEKDFUUpdaterApplication()
{
    if (displayProblem.isEmpty())
        juce::Desktop::setScreenSaverEnabled (true);
}

void VEKDFUUpdaterApplication::initialise (const juce::String&)
{
    if (displayProblem.isNotEmpty())
    {
        // In the window's language (the remembered one, else the locale's), saving nothing.
        const auto key = LanguageSettings::rememberedKey (LanguageSettings::windowFolder, LanguageSettings::windowFile)
                             .value_or (LanguageSettings::systemLanguageKey());

        installTranslation (catalogueForDisplayLanguage (key, Catalogues::english(), Catalogues::simplifiedChinese(),
                                                         Catalogues::traditionalChinese()));

        std::cerr << DisplayCheck::startFailureLine (displayProblem) << std::endl;
        setApplicationReturnValue (noDisplayExitCode);
        quit();
        return;
    }

    if (const auto arguments = getCommandLineParameterArray(); arguments.size() == 2 && arguments[0] == "--station")
        return startStation (juce::File::getCurrentWorkingDirectory().getChildFile (arguments[1]));

    // The arguments as the system split them: a path with spaces is one argument on both
    // systems. A relative path is this start's, so the running window gets it made absolute.
    const auto image = ImageArgument::find (getCommandLineParameterArray());

    singleInstance = std::make_unique<SingleInstance> (SingleInstance::defaultFolder(),
                                                       [this] (const juce::String& imagePath) { laterStart (imagePath); },
                                                       image.getFullPathName());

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

    if (image != juce::File())
        mainWindow->getScreen().openFileFromOutside (image);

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

void VEKDFUUpdaterApplication::startStation (const juce::File& profile)
{
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    juce::String problem;
    stationWindow = StationWindow::open (profile, [this] { quit(); }, problem);

    if (stationWindow == nullptr)
    {
        // Refused at start: the reason, then the program ends.
        std::cerr << "device-updater: " << problem << std::endl;
        setApplicationReturnValue (2);
        lookAndFeel.setUsingNativeAlertWindows (true);
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, juce::translate ("station.refused.title"), problem, {},
                                                nullptr, juce::ModalCallbackFunction::create ([this] (int) { quit(); }));
        return;
    }

    signalWatcher = std::make_unique<SignalWatcher> ([this] (int signalNumber)
    {
        if (signalNumber == SIGINT || signalNumber == SIGTERM)
            stationWindow->close();
    });
}

void VEKDFUUpdaterApplication::shutdown()
{
    stationWindow = nullptr;
    signalWatcher = nullptr;
    quitOnSignal = nullptr;
    displayRefresh = nullptr;
    mainWindow = nullptr;
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    singleInstance = nullptr;
}

void VEKDFUUpdaterApplication::laterStart (const juce::String& imagePath)
{
    if (mainWindow == nullptr)
        return;

    // Checked again: the file may have gone since the later start looked, and a message that
    // is not an absolute path to a file names nothing.
    if (juce::File::isAbsolutePath (imagePath))
        if (const auto image = ImageArgument::find ({ imagePath }); image != juce::File())
            mainWindow->getScreen().openFileFromOutside (image);   // refused while an update runs

    mainWindow->toFront (true);
}

bool VEKDFUUpdaterApplication::isQuitAllowed() const
{
    return mainWindow == nullptr || mainWindow->isQuitAllowed();
}

void VEKDFUUpdaterApplication::systemRequestedQuit()
{
    if (stationWindow != nullptr)
        return stationWindow->close();

    if (isQuitAllowed())
        quit();
}
