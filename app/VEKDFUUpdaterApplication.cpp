#include "app/VEKDFUUpdaterApplication.h"

#include "app/MainWindow.h"
#include "app/SingleInstance.h"
#include "kit/util/Translation.h"
#include "ui/MainContentComponent.h"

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

    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (juce::defaultTypefaceName());

    mainWindow = std::make_unique<MainWindow> (getApplicationName());
}

void VEKDFUUpdaterApplication::shutdown()
{
    mainWindow = nullptr;
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    singleInstance = nullptr;
}

bool VEKDFUUpdaterApplication::isQuitAllowed() const
{
    return mainWindow == nullptr || mainWindow->getScreen().isQuitAllowed();
}

void VEKDFUUpdaterApplication::systemRequestedQuit()
{
    if (isQuitAllowed())
        quit();
}
