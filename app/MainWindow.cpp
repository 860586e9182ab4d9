#include "app/MainWindow.h"

#include "app/Catalogues.h"
#include "kit/util/Translation.h"
#include "ui/MainContentComponent.h"

VEKDFUUpdaterApplication::MainWindow::MainWindow (const juce::String& name)
    : juce::DocumentWindow (name, juce::Colour (0xffd3d3d3), juce::DocumentWindow::closeButton, true)
{
    juce::installTranslation (Catalogues::english());

    setUsingNativeTitleBar (true);

    content = new MainContentComponent();
    setContentOwned (content, true);

    centreWithSize (getWidth(), getHeight());
    setTitleBarHeight (40);
    setResizable (true, false);
    setVisible (true);
    setResizeLimits (350, 382, 9999, 9999);
}

VEKDFUUpdaterApplication::MainWindow::~MainWindow() = default;

void VEKDFUUpdaterApplication::MainWindow::closeButtonPressed()
{
    if (content->isQuitAllowed())
        juce::JUCEApplicationBase::getInstance()->systemRequestedQuit();
}
