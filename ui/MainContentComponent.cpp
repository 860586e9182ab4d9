#include "ui/MainContentComponent.h"

#include "app/LanguageSettings.h"
#include "device/KnownDevices.h"
#include "kit/util/SystemSleep.h"
#include "ui/AlertFocus.h"
#include "ui/FileDialogFocus.h"
#include "ui/ImageDescription.h"
#include "ui/InfoBoxText.h"
#include "ui/StepTextFit.h"
#include "ui/StepTexts.h"

namespace
{
// The width the two buttons take from the description box's right edge (78), and a gap.
constexpr int infoTextRightMargin = 80;

// The progress text changes at most once per frame of a 60 Hz screen.
constexpr double progressFrameMs = 1000.0 / 60.0;

juce::Font screenFont (float height)
{
    return juce::Font (height, juce::Font::plain).withTypefaceStyle ("Regular");
}

std::unique_ptr<juce::Label> makeLabel (const juce::String& text, float fontHeight,
                                        juce::Justification justification)
{
    auto label = std::make_unique<juce::Label> ("new label", text);
    label->setFont (screenFont (fontHeight));
    label->setJustificationType (justification);
    label->setEditable (false, false, false);
    label->setColour (juce::TextEditor::textColourId, juce::Colour (0xff000000));
    label->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    return label;
}

std::unique_ptr<juce::TextButton> makeButton (const juce::String& text, juce::Button::Listener* listener)
{
    auto button = std::make_unique<juce::TextButton> ("new button");
    button->setButtonText (text);
    button->addListener (listener);
    return button;
}
} // namespace

MainContentComponent::MainContentComponent (LanguageSettings* languageSettings)
    : settings (languageSettings)
{
    // Any notification of the known pairs leads to the same search.
    usbManager = VekLibUSBManager::getInstance();
    for (auto [vendorId, productId] : knownDevicePairs)
        usbManager->watchDevice (vendorId, productId);
    usbManager->addListener (this);

    session.addListener (this);

    createChildren();

    pathEditor->setVisible (false);
    for (auto* c : componentsWithOwnLook())
        c->setLookAndFeel (&lookAndFeel);
    deviceLabel->setVisible (false);
    deviceCombo->setVisible (false);

    // Tab and Shift+Tab go round the buttons in this order, then the device list and the
    // description; the screen keeps the keyboard focus among its own children.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    int focusOrder = 0;

    for (auto* c : keyboardOrder())
        c->setExplicitFocusOrder (++focusOrder);

    versionLabel->setText ("v" + juce::String (JUCE_APPLICATION_VERSION_STRING), juce::dontSendNotification);

    setSize (350, 350);

    requestStep (selectFile);

    languageButton->setButtonText (settings->findLanguage (settings->getLanguageKey()).displayName);

    scheduleDeviceSearch();

    getLookAndFeel().setUsingNativeAlertWindows (true);
}

MainContentComponent::~MainContentComponent()
{
    session.removeListener (this);
    allowSystemSleep (true);
    stopTimer();

    fileChooser = nullptr;
    fileDialogFocus = nullptr;

    for (auto* c : componentsWithOwnLook())
        c->setLookAndFeel (nullptr);

    infoEditor = nullptr;
    deviceStatusLabel = nullptr;
    versionLabel = nullptr;
    progressLabel = nullptr;
    selectFileButton = nullptr;
    pathEditor = nullptr;
    startUpdateButton = nullptr;
    deviceLabel = nullptr;
    stepLabel = nullptr;
    languageButton = nullptr;
    refreshButton = nullptr;
    deviceCombo = nullptr;

    // Stops the watcher's thread: no notification reaches the screen after this.
    VekLibUSBManager::deleteInstance();
    usbManager = nullptr;
}

juce::Array<juce::Component*> MainContentComponent::keyboardOrder() const
{
    return { selectFileButton.get(), startUpdateButton.get(), refreshButton.get(), languageButton.get(),
             deviceCombo.get(), infoEditor.get() };
}

void MainContentComponent::giveFirstFocus()
{
    if (! isShowing() || isCurrentlyBlockedByAnotherModalComponent())
        return;

    for (auto* c : keyboardOrder())
    {
        if (c->isShowing() && c->isEnabled())
        {
            c->grabKeyboardFocus();
            return;
        }
    }
}

void MainContentComponent::keepFocusInReach()
{
    // A step that disabled the focused button leaves the focus nowhere; once the buttons are
    // back, the keyboard finds the first of them again, as at the start.
    auto* peer = getPeer();

    if (peer != nullptr && peer->isFocused() && ! hasKeyboardFocus (true))
        giveFirstFocus();
}

bool MainContentComponent::keyPressed (const juce::KeyPress& key)
{
    // Return presses the focused button by itself (juce::Button); Space does the same here.
    if (key != juce::KeyPress (juce::KeyPress::spaceKey))
        return false;

    for (auto* button : { selectFileButton.get(), startUpdateButton.get(), refreshButton.get(), languageButton.get() })
    {
        if (button->hasKeyboardFocus (false))
        {
            if (button->isEnabled())
                button->triggerClick();

            return true;
        }
    }

    return false;
}

juce::Array<juce::Component*> MainContentComponent::componentsWithOwnLook() const
{
    return { startUpdateButton.get(), selectFileButton.get(), refreshButton.get(),
             languageButton.get(), progressLabel.get() };
}

void MainContentComponent::createChildren()
{
    infoEditor = std::make_unique<juce::TextEditor> ("new text editor");
    infoEditor->setMultiLine (true, true);
    infoEditor->setReturnKeyStartsNewLine (false);
    infoEditor->setReadOnly (true);
    infoEditor->setScrollbarsShown (true);
    infoEditor->setCaretVisible (false);
    infoEditor->setPopupMenuEnabled (true);
    // The Refresh and language buttons lie over the box's top right: its text keeps clear of
    // them, so that no line of a description or an advice is hidden under them.
    infoEditor->setBorder (juce::BorderSize<int> (1, 1, 1, infoTextRightMargin));
    addAndMakeVisible (*infoEditor);

    deviceStatusLabel = makeLabel ({}, 15.0f, juce::Justification::centred);
    addAndMakeVisible (*deviceStatusLabel);

    versionLabel = makeLabel ("v" + juce::String (JUCE_APPLICATION_VERSION_STRING), 11.0f, juce::Justification::bottomRight);
    addAndMakeVisible (*versionLabel);

    progressLabel = makeLabel ("100", 15.0f, juce::Justification::centredLeft);
    progressLabel->setColour (juce::Label::backgroundColourId, juce::Colour (0xfff0f0f0));
    progressLabel->setColour (juce::Label::textColourId, juce::Colour (0xff20b5b4));
    progressLabel->setColour (juce::TextEditor::highlightColourId, juce::Colour (0xfffc5252));
    addAndMakeVisible (*progressLabel);

    selectFileButton = makeButton (TRANS ("Select File..."), this);
    selectFileButton->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff319cd8));
    selectFileButton->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));
    addAndMakeVisible (*selectFileButton);

    pathEditor = std::make_unique<juce::TextEditor> ("new text editor");
    pathEditor->setMultiLine (false);
    pathEditor->setReturnKeyStartsNewLine (false);
    pathEditor->setReadOnly (false);
    pathEditor->setScrollbarsShown (true);
    pathEditor->setCaretVisible (true);
    pathEditor->setPopupMenuEnabled (true);
    addAndMakeVisible (*pathEditor);
    pathEditor->setBounds (40, 200, 256, 25);

    startUpdateButton = makeButton (TRANS ("Start Update"), this);
    startUpdateButton->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff21b5b5));
    startUpdateButton->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));
    addAndMakeVisible (*startUpdateButton);

    deviceLabel = makeLabel (TRANS ("device"), 15.0f, juce::Justification::centredRight);
    addAndMakeVisible (*deviceLabel);

    stepLabel = makeLabel ({}, 15.0f, juce::Justification::centredLeft);
    addAndMakeVisible (*stepLabel);

    languageButton = makeButton (TRANS ("English"), this);
    languageButton->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff21b5b5));
    languageButton->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffffffff));
    languageButton->setColour (juce::TextButton::textColourOffId, juce::Colour (0xfffeffff));
    addAndMakeVisible (*languageButton);

    refreshButton = makeButton (TRANS ("fresh"), this);
    refreshButton->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff6495ed));
    refreshButton->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));
    addAndMakeVisible (*refreshButton);

    deviceCombo = std::make_unique<juce::ComboBox> ("new combo box");
    deviceCombo->setEditableText (false);
    deviceCombo->setJustificationType (juce::Justification::centredLeft);
    deviceCombo->setTextWhenNothingSelected ({});
    deviceCombo->setTextWhenNoChoicesAvailable (TRANS ("(no devices)"));
    deviceCombo->addListener (this);
    addAndMakeVisible (*deviceCombo);
}

void MainContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xffc0c0c0));
}

void MainContentComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    // The device list, shown when several devices fit, lies over the top of the description
    // box: the box then starts below it, so that no line of the description is hidden.
    const juce::Rectangle<int> comboBounds (w - 302, 32, w - 134, 25);
    const int infoTop = deviceCombo->isVisible() ? comboBounds.getBottom() + 3 : 32;

    infoEditor->setBounds (0, infoTop, w, h - 100 - infoTop);
    deviceStatusLabel->setBounds (0, 0, w, 25);
    versionLabel->setBounds (0, h - 24, w, 25);
    progressLabel->setBounds (-1, h - 100, w + 2, 5);
    selectFileButton->setBounds (200, h - 46, 120, 33);
    startUpdateButton->setBounds (40, h - 46, 120, 33);
    deviceLabel->setBounds (0, 32, 44, 25);
    stepLabel->setBounds (0, h - 94, w, 42);
    languageButton->setBounds (w - 78, 64, 70, 25);
    refreshButton->setBounds (w - 78, 34, 70, 25);
    deviceCombo->setBounds (comboBounds);
}

//==============================================================================
void MainContentComponent::buttonClicked (juce::Button* button)
{
    if (button == startUpdateButton.get())
        startUpdateClicked();
    else if (button == selectFileButton.get())
        selectFileClicked();
    else if (button == refreshButton.get())
    {
        // The user moved on: a check after the update that still waits ends without a verdict.
        session.cancelVerification();
        scheduleDeviceSearch();
    }
    else if (button == languageButton.get())
        showLanguageMenu();
}

void MainContentComponent::usbDeviceChanged (int)
{
    // The watcher's thread: only post. The search itself runs 1 ms later on the message thread.
    juce::MessageManager::callAsync ([safe = self]
    {
        if (safe != nullptr)
            safe->session.devicesChanged();
    });
}

//==============================================================================
void MainContentComponent::deviceStatusChanged (const WindowSession::DeviceStatus& status)
{
    using Kind = WindowSession::DeviceStatus::Kind;
    const auto deviceText = status.device.manufacturer + " - " + status.device.product + " - ";
    juce::String text;

    showDeviceChoice (status);

    // With several devices that fit, the line says how many before the chosen one's state.
    if (deviceCombo->isVisible())
        text << TRANS ("devices found").replace ("{count}", juce::String (status.matches.size())) << " - ";

    switch (status.kind)
    {
        case Kind::notSearched:    return;
        case Kind::none:           text << noDeviceText (status); break;
        case Kind::waitingForFile: text << deviceText + TRANS ("waiting for file"); break;
        case Kind::noAccess:       text << deviceText + TRANS ("no access"); break;
        case Kind::found:          text << deviceText + (status.versionAsked ? status.version + " - " : juce::String())
                                        + TRANS ("connected")
                                        + (session.getVerification() == WindowSession::Verification::verified
                                               ? " - " + TRANS ("verified") : juce::String()); break;
    }

    deviceStatusLabel->setText (text, juce::dontSendNotification);
}

juce::String MainContentComponent::noDeviceText (const WindowSession::DeviceStatus& status)
{
    if (! status.matches.isEmpty())
        return TRANS ("(no device chosen)");

    // A HID layer that cannot start finds nothing: that is not the same as no device. The
    // reason comes last: the one-line status may cut it.
    const auto problem = HidDevice::layerProblem();
    return problem.isEmpty() ? TRANS ("(no device found)") : TRANS ("(no HID layer)").replace ("{reason}", problem);
}

void MainContentComponent::showDeviceChoice (const WindowSession::DeviceStatus& status)
{
    // The list appears when more than one device fits, and stays while the chosen one is
    // away, so that the user can choose again: no other device takes its place unasked.
    const auto& matches = status.matches;
    const bool chosenAway = status.kind == WindowSession::DeviceStatus::Kind::none && ! matches.isEmpty();
    const bool shown = matches.size() > 1 || chosenAway;

    if (shown != deviceCombo->isVisible())
    {
        deviceCombo->setVisible (shown);
        resized();
    }

    deviceCombo->clear (juce::dontSendNotification);

    if (! deviceCombo->isVisible())
        return;

    for (int i = 0; i < matches.size(); ++i)
    {
        const auto& d = matches.getReference (i);
        deviceCombo->addItem (d.manufacturer + " " + d.product + (d.serial.isNotEmpty() ? " " + d.serial : juce::String())
                                + " (" + (d.port.isNotEmpty() ? TRANS ("port") + " " + d.port + ", " : juce::String()) + d.path + ")", i + 1);

        if (d.path == session.getChosenDevice())
            deviceCombo->setSelectedId (i + 1, juce::dontSendNotification);
    }

    shownMatches = matches;
}

void MainContentComponent::comboBoxChanged (juce::ComboBox* combo)
{
    const auto index = combo->getSelectedId() - 1;

    if (combo != deviceCombo.get() || ! juce::isPositiveAndBelow (index, shownMatches.size()))
        return;

    session.chooseDevice (shownMatches.getReference (index).path);
    scheduleDeviceSearch();
}

//==============================================================================
void MainContentComponent::selectFileClicked()
{
    fileChooser = std::make_unique<juce::FileChooser> ("Choose a preset file to load.", juce::File(), "*.bin", true);

    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe = self] (const juce::FileChooser& chooser)
                              {
                                  const auto result = chooser.getResult();

                                  if (safe == nullptr)
                                      return;

                                  // The window takes the keyboard back from the closed dialog
                                  // (a desktop without a window manager gives it to nobody).
                                  safe->getTopLevelComponent()->toFront (true);

                                  if (result != juce::File())
                                      safe->fileChosen (result);
                              });

    // The dialog is also JUCE's own where the desktop has none: the keyboard works there too.
    if (fileDialogFocus == nullptr)
        fileDialogFocus = std::make_unique<FileDialogFocus>();
}

void MainContentComponent::fileChosen (const juce::File& file)
{
    // A dialog of the desktop's own may stay open while an update starts; the image the
    // thread reads is never replaced under it.
    if (session.isUpdateRunning())
        return;

    const auto path = file.getFullPathName();
    pathEditor->setText (path, juce::sendNotification);
    session.openImage (path);
    showDescription();

    // A large file is checked off the message thread; its step follows once it is done.
    if (session.isImageBeingChecked())
    {
        stepLabel->setText (TRANS ("step1.checking"), juce::dontSendNotification);
        startUpdateButton->setEnabled (false);
    }
}

bool MainContentComponent::mayChooseFile() const
{
    // From the Start Update click on, before the thread's first event disables the button.
    return selectFileButton->isEnabled() && ! session.isUpdateRunning();
}

bool MainContentComponent::openFileFromOutside (const juce::File& file)
{
    if (! mayChooseFile())
        return false;

    fileChosen (file);
    return true;
}

bool MainContentComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    return files.size() == 1 && juce::File::isAbsolutePath (files[0]) && mayChooseFile();
}

void MainContentComponent::filesDropped (const juce::StringArray& files, int, int)
{
    // The state may have changed since the drag entered the window.
    if (isInterestedInFileDrag (files))
        openFileFromOutside (juce::File (files[0]));
}

void MainContentComponent::showDescription()
{
    const auto description = infoBoxText (ImageDescription::of (session.getImage()));
    infoEditor->setText (stepAdvice.isEmpty() ? description : stepAdvice + "\n\n" + description, juce::sendNotification);
}

//==============================================================================
void MainContentComponent::showLanguageMenu()
{
    languageMenu.clear();
    languageMenu.setFontHeight (16);

    for (int i = 0; i < settings->getNumLanguages(); ++i)
    {
        const auto entry = settings->getLanguage (i);
        languageMenu.addItem (entry.id, entry.displayName, true, false);
    }

    languageMenu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (languageButton.get()),
                                [safe = self] (int result)
                                {
                                    if (safe != nullptr)
                                        safe->languageChosen (result);
                                });
}

void MainContentComponent::languageChosen (int result)
{
    if (result <= 0)
        return;

    settings->setLanguage (result == 2 ? "zh-CN" : result == 3 ? "zh-TW" : "en");

    languageButton->setButtonText (settings->findLanguage (settings->getLanguageKey()).displayName);
    selectFileButton->setButtonText (TRANS ("Select File..."));
    startUpdateButton->setButtonText (TRANS ("Start Update"));
    refreshButton->setButtonText (TRANS ("fresh"));
    deviceLabel->setText (TRANS ("device"), juce::dontSendNotification);

    // The texts of the step on screen again (not of one stored silently after `finished`);
    // its alert was shown when the step came.
    applyStep (shownStep);
    session.search();

    // The image is never re-read under a running update (the language button is disabled
    // then, and the session keeps it so).
    session.reloadImageTexts();
    showDescription();
}

//==============================================================================
void MainContentComponent::startUpdateClicked()
{
    getLookAndFeel().setUsingNativeAlertWindows (true);

    // Taken before the start: a second click cannot reach the device while the update starts,
    // and the window stays open until the transfer has ended. An update refused inside its
    // start gives both back (one that showed its step has set them already).
    const auto startWasEnabled = startUpdateButton->isEnabled();
    const auto quitWasAllowed = quitAllowed;
    const auto stepsBefore = stepsShown;
    startUpdateButton->setEnabled (false);
    quitAllowed = false;

    if (session.start() && session.isUpdateRunning())
        return;

    if (stepsShown == stepsBefore)
    {
        startUpdateButton->setEnabled (startWasEnabled);
        quitAllowed = quitWasAllowed;
    }
}

void MainContentComponent::progressChanged (float percent)
{
    const auto text = juce::String::formatted ("%.1f %%", (double) percent);

    if (text == progressLabel->getText() && pendingProgressText.isEmpty())
        return;

    // The bar moves less than a pixel per block: the text changes at most once a frame.
    const auto sinceShownMs = juce::Time::getMillisecondCounterHiRes() - lastProgressShownMs;

    if (sinceShownMs >= progressFrameMs)
    {
        showProgressText (text);
        return;
    }

    pendingProgressText = text;

    if (! isTimerRunning())
        startTimer (juce::jmax (1, (int) std::ceil (progressFrameMs - sinceShownMs)));
}

void MainContentComponent::timerCallback()
{
    flushProgress();
}

void MainContentComponent::flushProgress()
{
    stopTimer();

    if (pendingProgressText.isNotEmpty())
        showProgressText (pendingProgressText);
}

void MainContentComponent::showProgressText (juce::String text)
{
    pendingProgressText.clear();
    lastProgressShownMs = juce::Time::getMillisecondCounterHiRes();
    progressLabel->setText (text, juce::dontSendNotification);
}

void MainContentComponent::stepShown (int newStep)
{
    ++stepsShown;

    // The last progress of a run is on screen before its verdict.
    flushProgress();
    applyStep (newStep);
    announceStep (newStep);
}

//==============================================================================
void MainContentComponent::setOthersEnabled (bool enabled)
{
    selectFileButton->setEnabled (enabled);
    refreshButton->setEnabled (enabled);
    languageButton->setEnabled (enabled);
    deviceLabel->setEnabled (enabled);
}

void MainContentComponent::applyStep (int s)
{
    shownStep = s;

    // The device finishing after the last block may take long (up to ten minutes): the
    // firmware is written by then, so the window may close.
    struct Shown { int step; const char* textKey; bool startEnabled; bool othersEnabled; bool quit; };
    static constexpr Shown table[] = {
        { selectFile,       "step1.ok",        false, true,  true  },
        { fileInvalid,      "step1.err",       false, true,  true  },
        { waitingForDevice, "step2",           false, true,  true  },
        { readyToUpdate,    "step3",           true,  true,  true  },
        { writing,          "step3.wait",      false, false, false },
        { waitingToFinish,  "step3.finishing", false, false, true  },
        { finished,         "step4.ok",        false, true,  true  },
        { failed,           "step4.err",       true,  true,  true  },
        { starting,         nullptr,           false, false, false },
    };

    for (auto& row : table)
    {
        if (row.step != s)
            continue;

        if (row.textKey != nullptr)
            showStepText (s, row.textKey);

        startUpdateButton->setEnabled (row.startEnabled);
        setOthersEnabled (row.othersEnabled);
        quitAllowed = row.quit;
        break;
    }

    if (s == failed)
        progressLabel->setText ("-1", juce::dontSendNotification);

    keepFocusInReach();
}

void MainContentComponent::announceStep (int s)
{
    if (s == failed)
        showAlert (juce::AlertWindow::WarningIcon, "step.err.alert.title", StepTexts::failureComment (session));

    // With a check after the update, its verdict brings the alert (verificationChanged).
    if (s == finished && session.getVerification() != WindowSession::Verification::pending)
    {
        juce::Timer::callAfterDelay (1, [safe = self]
        {
            if (safe == nullptr)
                return;

            safe->refreshDevice();
            safe->showAlert (juce::AlertWindow::InfoIcon, "step.finish.alert.title", juce::translate ("step.finish.alert.comment"));
        });
    }
}

void MainContentComponent::showStepText (int s, const char* tableKey)
{
    // A text too long for the label's two lines is shown whole at the top of the description
    // box, its first sentence in the label.
    const auto text = StepTexts::stepText (session, s, tableKey);
    const bool fits = StepTextFit::fitsLabel (*stepLabel, text);
    stepLabel->setText (fits ? text : StepTextFit::firstSentence (text), juce::dontSendNotification);

    if (const auto advice = fits ? juce::String() : text; advice != stepAdvice)
    {
        stepAdvice = advice;
        showDescription();
    }
}

void MainContentComponent::verificationChanged (WindowSession::Verification result)
{
    using Verification = WindowSession::Verification;

    deviceStatusChanged (session.getDeviceStatus());

    // The step stored after `finished` (a search that found no device) is not shown: the
    // verdict text belongs to what the user sees.
    if (shownStep == finished)
        showStepText (finished, "step4.ok");

    if (result == Verification::verified)
        showAlert (juce::AlertWindow::InfoIcon, "step.finish.alert.title", juce::translate ("step.finish.alert.comment"));
    else if (result == Verification::otherVersion)
        showAlert (juce::AlertWindow::WarningIcon, "step.verify.alert.title", juce::translate ("step.verify.alert.other"));
    else if (result == Verification::notBack)
        showAlert (juce::AlertWindow::WarningIcon, "step.verify.alert.title", juce::translate ("step.verify.alert.notBack"));
}

void MainContentComponent::showAlert (juce::MessageBoxIconType icon, const char* titleKey, const juce::String& message)
{
    getLookAndFeel().setUsingNativeAlertWindows (true);

    // Answered, the alert gives the keyboard back to the window (AlertFocus).
    juce::AlertWindow::showMessageBoxAsync (icon, juce::translate (titleKey), message, {}, nullptr,
                                            AlertFocus::callbackFor (this));
}
