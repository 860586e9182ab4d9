#include "app/VEKDFUUpdaterApplication.h"

#include "app/MainWindow.h"
#include "kit/util/Translation.h"
#include "ui/MainContentComponent.h"

VEKDFUUpdaterApplication::VEKDFUUpdaterApplication()
{
    juce::Desktop::setScreenSaverEnabled (false);
}

VEKDFUUpdaterApplication::~VEKDFUUpdaterApplication()
{
    juce::Desktop::setScreenSaverEnabled (true);
    mainWindow = nullptr;
}

void VEKDFUUpdaterApplication::initialise (const juce::String&)
{
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (juce::defaultTypefaceName());

    mainWindow = std::make_unique<MainWindow> (getApplicationName());
}

void VEKDFUUpdaterApplication::shutdown()
{
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    mainWindow = nullptr;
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
