#include "ui/MainContentComponent.h"

namespace
{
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

MainContentComponent::MainContentComponent()
{
    createChildren();

    pathEditor->setVisible (false);
    for (juce::Component* c : { (juce::Component*) startUpdateButton.get(), (juce::Component*) selectFileButton.get(),
                                (juce::Component*) refreshButton.get(), (juce::Component*) languageButton.get(),
                                (juce::Component*) progressLabel.get() })
        c->setLookAndFeel (&lookAndFeel);
    deviceLabel->setVisible (false);
    deviceCombo->setVisible (false);

    versionLabel->setText ("v" + juce::String ("1.0.0"), juce::dontSendNotification);

    setSize (350, 350);

    requestStep (selectFile);

    getLookAndFeel().setUsingNativeAlertWindows (true);
}

MainContentComponent::~MainContentComponent()
{
    for (juce::Component* c : { (juce::Component*) startUpdateButton.get(), (juce::Component*) selectFileButton.get(),
                                (juce::Component*) refreshButton.get(), (juce::Component*) languageButton.get(),
                                (juce::Component*) progressLabel.get() })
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
    addAndMakeVisible (*infoEditor);

    deviceStatusLabel = makeLabel ({}, 15.0f, juce::Justification::centred);
    addAndMakeVisible (*deviceStatusLabel);

    versionLabel = makeLabel ("v" + juce::String ("1.0.0"), 11.0f, juce::Justification::bottomRight);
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

    infoEditor->setBounds (0, 32, w, h - 132);
    deviceStatusLabel->setBounds (0, 0, w, 25);
    versionLabel->setBounds (0, h - 24, w, 25);
    progressLabel->setBounds (-1, h - 100, w + 2, 5);
    selectFileButton->setBounds (200, h - 46, 120, 33);
    startUpdateButton->setBounds (40, h - 46, 120, 33);
    deviceLabel->setBounds (0, 32, 44, 25);
    stepLabel->setBounds (0, h - 94, w, 42);
    languageButton->setBounds (w - 78, 64, 70, 25);
    refreshButton->setBounds (w - 78, 34, 70, 25);
    deviceCombo->setBounds (w - 302, 32, w - 134, 25);
}

void MainContentComponent::buttonClicked (juce::Button*)
{
}

void MainContentComponent::requestStep (int newStep)
{
    if (step == finished)
    {
        if (newStep != readyToUpdate)
            step = newStep;
        return;
    }

    if (step == failed && (newStep == selectFile || newStep == waitingForDevice))
        return;

    step = newStep;
    applyStep (newStep);
}

void MainContentComponent::setOthersEnabled (bool enabled)
{
    selectFileButton->setEnabled (enabled);
    refreshButton->setEnabled (enabled);
    languageButton->setEnabled (enabled);
    deviceLabel->setEnabled (enabled);
}

void MainContentComponent::applyStep (int s)
{
    struct Shown { int step; const char* textKey; bool startEnabled; bool othersEnabled; bool quit; };
    static constexpr Shown table[] = {
        { selectFile,       "step1.ok",   false, true,  true  },
        { fileInvalid,      "step1.err",  false, true,  true  },
        { waitingForDevice, "step2",      false, true,  true  },
        { readyToUpdate,    "step3",      true,  true,  true  },
        { writing,          "step3.wait", false, false, false },
        { finished,         "step4.ok",   false, true,  true  },
        { failed,           "step4.err",  true,  true,  true  },
        { starting,         nullptr,      false, false, true  },
    };

    for (auto& row : table)
    {
        if (row.step != s)
            continue;

        if (row.textKey != nullptr)
            stepLabel->setText (juce::translate (row.textKey), juce::dontSendNotification);

        startUpdateButton->setEnabled (row.startEnabled);
        setOthersEnabled (row.othersEnabled);
        quitAllowed = row.quit;
        return;
    }
}
