#include "app/VEKDFUUpdaterApplication.h"

#include "app/MainWindow.h"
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
    // The look finds its Chinese-capable typeface when the first text is drawn.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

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
