#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "style/CustomLookAndFeel.h"
#include "ui/UpdateStep.h"

/// The updater screen: a status line, the image description, Refresh and language
/// buttons, a thin progress bar, the step text, Start Update and Select File..., and
/// the program version. It shows and routes; the image, the device search, the write
/// thread and the settings live in their own classes.
class MainContentComponent final : public juce::Component,
                                   public juce::Button::Listener,
                                   public juce::ComboBox::Listener
{
public:
    MainContentComponent();
    ~MainContentComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override {}

    /// The only way the step changes. After `finished` nothing is redrawn (a request for
    /// readyToUpdate is ignored, others are stored silently); after `failed` requests for
    /// selectFile and waitingForDevice are ignored so the failure stays on screen.
    void requestStep (int newStep);

    /// Shows step `s`: step text, button enablement, quit permission, alerts.
    void applyStep (int s);

    int getStep() const noexcept          { return step; }
    bool isQuitAllowed() const noexcept   { return quitAllowed; }

    // Read access for the window and for tests.
    juce::TextEditor& getInfoEditor() const noexcept       { return *infoEditor; }
    juce::Label& getDeviceStatusLabel() const noexcept     { return *deviceStatusLabel; }
    juce::Label& getVersionLabel() const noexcept          { return *versionLabel; }
    juce::Label& getProgressLabel() const noexcept         { return *progressLabel; }
    juce::TextButton& getSelectFileButton() const noexcept { return *selectFileButton; }
    juce::TextEditor& getPathEditor() const noexcept       { return *pathEditor; }
    juce::TextButton& getStartUpdateButton() const noexcept{ return *startUpdateButton; }
    juce::Label& getDeviceLabel() const noexcept           { return *deviceLabel; }
    juce::Label& getStepLabel() const noexcept             { return *stepLabel; }
    juce::TextButton& getLanguageButton() const noexcept   { return *languageButton; }
    juce::TextButton& getRefreshButton() const noexcept    { return *refreshButton; }
    juce::ComboBox& getDeviceCombo() const noexcept        { return *deviceCombo; }

private:
    void createChildren();
    void setOthersEnabled (bool enabled);

    int step = selectFile;
    CustomLookAndFeel lookAndFeel;
    bool quitAllowed = true;

    std::unique_ptr<juce::TextEditor> infoEditor;
    std::unique_ptr<juce::Label> deviceStatusLabel;
    std::unique_ptr<juce::Label> versionLabel;
    std::unique_ptr<juce::Label> progressLabel;
    std::unique_ptr<juce::TextButton> selectFileButton;
    std::unique_ptr<juce::TextEditor> pathEditor;
    std::unique_ptr<juce::TextButton> startUpdateButton;
    std::unique_ptr<juce::Label> deviceLabel;
    std::unique_ptr<juce::Label> stepLabel;
    std::unique_ptr<juce::TextButton> languageButton;
    std::unique_ptr<juce::TextButton> refreshButton;
    std::unique_ptr<juce::ComboBox> deviceCombo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
