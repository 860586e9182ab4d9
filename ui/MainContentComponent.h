#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "device/HidDevice.h"
#include "kit/usb/VekLibUSBManager.h"
#include "kit/widgets/CustomMenu.h"
#include "style/CustomLookAndFeel.h"
#include "ui/UpdateStep.h"
#include "ui/WindowSession.h"

class FileDialogFocus;
class LanguageSettings;

/// The updater screen: a status line, the image description, Refresh and language
/// buttons, a thin progress bar, the step text, Start Update and Select File..., and
/// the program version. It shows and routes: the update itself (image, device search,
/// the unit's update, step) is a WindowSession, the settings live with the main window.
///
/// A file dropped on it is opened as one chosen with Select File... (openFileFromOutside).
///
/// Threads: everything runs on the message thread except usbDeviceChanged (the watcher's
/// thread), which only posts.
class MainContentComponent final : public juce::Component,
                                   public juce::FileDragAndDropTarget,
                                   public VekLibUSBManager::Listener,
                                   private WindowSession::Listener,
                                   public juce::Button::Listener,
                                   public juce::ComboBox::Listener,
                                   private juce::Timer
{
public:
    /// `settings` belongs to the main window and outlives the screen.
    explicit MainContentComponent (LanguageSettings* settings);
    ~MainContentComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void buttonClicked (juce::Button*) override;

    /// Space presses the focused button, as Return does.
    bool keyPressed (const juce::KeyPress&) override;

    /// Gives the keyboard focus to the first child in the keyboard order that can take it
    /// (Select File..., Start Update, Refresh, the language, the device list, the description):
    /// at the start, and whenever the window comes to the front with nothing focused.
    void giveFirstFocus();
    /// The user chose a device in the list (shown only when several devices fit).
    void comboBoxChanged (juce::ComboBox*) override;

    /// Any device arrival or removal: schedules a device search on the message thread.
    void usbDeviceChanged (int event) override;

    /// Schedules a device search 1 ms later (WindowSession::scheduleSearch).
    void scheduleDeviceSearch()                            { session.scheduleSearch(); }

    //==============================================================================
    /// The only way the step changes (WindowSession::requestStep).
    void requestStep (int newStep)                         { session.requestStep (newStep); }

    /// Shows step `s`: step text, button enablement, quit permission; no alert.
    void applyStep (int s);

    /// The alert a step brings when it comes (failed, finished without a check to wait for).
    void announceStep (int s);

    /// Searches the image's device (or a default device) now (WindowSession::search): the
    /// status line and the step follow when the search ends.
    void refreshDevice()                                   { session.search(); }

    /// A file the user chose in the dialog: opens it as the firmware image.
    void fileChosen (const juce::File& file);

    /// A file from outside the window (dropped on it, or given to the program): opened exactly
    /// as if chosen with Select File... (fileChosen), a folder or any other file that is not
    /// an image included. False, and nothing changes, whenever Select File... is disabled or
    /// an update runs.
    bool openFileFromOutside (const juce::File& file);

    /// A drop is taken when it is exactly one file or folder and Select File... is enabled;
    /// several files at once are not (the dialog chooses one, and no one of them is the
    /// obvious choice).
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    /// Opens the dropped file with openFileFromOutside; a drop the screen is not interested
    /// in changes nothing.
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /// A choice from the language menu: 0 or less = dismissed; 2 Simplified Chinese,
    /// 3 Traditional Chinese, any other positive value English.
    void languageChosen (int result);

    /// Asks the running update to stop between two reports (WindowSession::stop).
    void stopUpdate()                                      { session.stop(); }

    //==============================================================================
    int getStep() const noexcept                           { return session.getStep(); }
    bool isQuitAllowed() const noexcept                    { return quitAllowed; }

    /// From the Start Update click that starts an update until its final event was handled.
    bool isUpdateRunning() const noexcept                  { return session.isUpdateRunning(); }

    /// A device search is scheduled, or waits for a version answer.
    bool isDeviceSearchPending() const noexcept            { return session.isSearchPending(); }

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

    /// The engine the screen shows (for tests that give it a seam).
    WindowSession& getSession() noexcept                   { return session; }

private:
    void createChildren();
    void setOthersEnabled (bool enabled);
    void startUpdateClicked();
    void selectFileClicked();
    /// Select File... is enabled and no update runs.
    bool mayChooseFile() const;
    void showLanguageMenu();
    void stepShown (int step) override;
    void deviceStatusChanged (const WindowSession::DeviceStatus&) override;
    void imageDescriptionChanged() override     { showDescription(); }
    void progressChanged (float percent) override;
    void verificationChanged (WindowSession::Verification) override;
    void showStepText (int step, const char* tableKey);
    void showDeviceChoice (const WindowSession::DeviceStatus&);
    /// The line of a search that found none: none chosen, none found, or no HID layer to look with.
    static juce::String noDeviceText (const WindowSession::DeviceStatus&);
    void showDescription();
    void showProgressText (juce::String text);
    void flushProgress();
    void timerCallback() override;
    void showAlert (juce::MessageBoxIconType, const char* titleKey, const juce::String& message);

    juce::Array<juce::Component*> componentsWithOwnLook() const;
    juce::Array<juce::Component*> keyboardOrder() const;
    void keepFocusInReach();

    WindowSession session;
    int shownStep = selectFile;
    juce::Array<HidDeviceDescription> shownMatches;   ///< the devices in deviceCombo, in its order
    CustomLookAndFeel lookAndFeel;
    CustomMenu languageMenu { 0 };
    LanguageSettings* settings = nullptr;
    bool quitAllowed = true;
    int stepsShown = 0;                   // steps the session has shown, to tell whether a start showed one
    VekLibUSBManager* usbManager = nullptr; // the process-wide instance; deleted with the screen

    juce::String stepAdvice;              // a step text too long for its label, shown above the description
    juce::String pendingProgressText;     // held back until the next frame
    double lastProgressShownMs = 0.0;

    // Made on the message thread before any other thread can see the screen; the watcher's
    // callbacks copy it to post work that may outlive the screen.
    const juce::Component::SafePointer<MainContentComponent> self { this };

    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<FileDialogFocus> fileDialogFocus;   // from the first Select File... on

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
