#include "app/MainWindow.h"

#include "ui/MainContentComponent.h"

VEKDFUUpdaterApplication::MainWindow::MainWindow (const juce::String& name)
    : juce::DocumentWindow (name, juce::Colour (0xffd3d3d3), juce::DocumentWindow::closeButton, true)
{
    // The catalogue is in force before the screen looks up its first text.
    settings.addBuiltInLanguages();
    settings.setLanguage (settings.getLanguageKey());

    setUsingNativeTitleBar (true);

    content = new MainContentComponent (&settings);
    setContentOwned (content, true);

    centreWithSize (getWidth(), getHeight());
    setTitleBarHeight (40);
    setResizable (true, false);
    setVisible (true);
    setResizeLimits (350, 382, 9999, 9999);

    // The keyboard works from the start: the first button has the focus.
    content->giveFirstFocus();
}

void VEKDFUUpdaterApplication::MainWindow::focusGained (FocusChangeType)
{
    // The window itself took the focus (it came to the front with nothing of the screen
    // focused, or after an alert or the file dialog): the keyboard finds the first button.
    if (content != nullptr)
        content->giveFirstFocus();
}

VEKDFUUpdaterApplication::MainWindow::~MainWindow()
{
    // The base class would delete the screen only after `settings` is gone.
    // Forgotten first: the focus the screen's buttons give up while they go comes to the
    // window, which then has no screen to hand it to.
    content = nullptr;
    clearContentComponent();
}

void VEKDFUUpdaterApplication::MainWindow::closeButtonPressed()
{
    if (isQuitAllowed())
        juce::JUCEApplicationBase::getInstance()->systemRequestedQuit();
}

bool VEKDFUUpdaterApplication::MainWindow::isQuitAllowed() const   { return content->isQuitAllowed(); }
bool VEKDFUUpdaterApplication::MainWindow::isUpdateRunning() const { return content->isUpdateRunning(); }
void VEKDFUUpdaterApplication::MainWindow::stopUpdate()            { content->stopUpdate(); }
