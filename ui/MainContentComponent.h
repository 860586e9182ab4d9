#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "device/HidDevice.h"
#include "kit/usb/VekLibUSBManager.h"
#include "kit/widgets/CustomMenu.h"
#include "style/CustomLookAndFeel.h"
#include "ui/UpdateStep.h"
#include "update/BackgroundQueue.h"
#include "update/FirmwareImage.h"
#include "update/HID_Write_Thread.h"

#include <atomic>

class LanguageSettings;

/// The updater screen: a status line, the image description, Refresh and language
/// buttons, a thin progress bar, the step text, Start Update and Select File..., and
/// the program version. It shows and routes; the image, the device search, the write
/// thread and the settings live in their own classes.
///
/// Threads: everything runs on the message thread except usbDeviceChanged (the watcher's
/// thread) and handleUpdateEvent (the write thread), which only copy and post, and the
/// device's version query, which runs on a queue of its own and posts its answer back.
class MainContentComponent final : public juce::Component,
                                   public juce::VekLibUSBManager::Listener,
                                   public HID_Write_Thread::Listener,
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
    void comboBoxChanged (juce::ComboBox*) override {}

    /// Any device arrival or removal: schedules a device search on the message thread.
    void usbDeviceChanged (int event) override;

    /// Schedules a device search 1 ms later. At most one search waits to run; a request
    /// while a search is running (its version query not yet answered) runs one more after it.
    void scheduleDeviceSearch();

    /// Write thread events: copied here and handled on the message thread, in the order sent.
    void handleUpdateEvent (juce::String name, const void* value, int valueSize) override;

    //==============================================================================
    /// The only way the step changes. After `finished` nothing is redrawn (a request for
    /// readyToUpdate is ignored, others are stored silently); after `failed` requests for
    /// selectFile and waitingForDevice are ignored so the failure stays on screen.
    void requestStep (int newStep);

    /// Shows step `s`: step text, button enablement, quit permission, alerts.
    void applyStep (int s);

    /// Searches the image's device (or a default device) and shows it; does nothing while
    /// an update is in progress. For a format 2 image the device's version is asked off the
    /// message thread: the status line and the step change when the answer arrives, and an
    /// answer that arrives after a newer search started is dropped.
    void refreshDevice();

    /// Fills `description` with the first device the image names (or the first default
    /// device when the image names none). False when none is connected.
    bool findTargetDevice (HidDeviceDescription& description);

    bool findFirstDevice (HidDeviceDescription& description, juce::uint16 vendorId, juce::uint16 productId,
                          const juce::String& manufacturer, const juce::String& product);

    /// A file the user chose in the dialog: opens it as the firmware image.
    void fileChosen (const juce::File& file);

    /// A choice from the language menu: 0 or less = dismissed; 2 Simplified Chinese,
    /// 3 Traditional Chinese, any other positive value English.
    void languageChosen (int result);

    /// Asks the running update to stop between two reports. A transfer that is cut ends as
    /// a failure with the device closed; isUpdateRunning() turns false once its final event
    /// has been handled here. Nothing happens when no update is in progress.
    void stopUpdate();

    //==============================================================================
    int getStep() const noexcept                           { return step; }
    bool isQuitAllowed() const noexcept                    { return quitAllowed; }

    /// From the Start Update click that starts an update until its final event ("StepUpdateFail"
    /// or "StepUpdateFinish") has been handled on the message thread.
    bool isUpdateRunning() const noexcept                  { return updateInProgress; }

    /// A device search is scheduled, or running (its version query not yet answered).
    bool isDeviceSearchPending() const noexcept            { return searchScheduled || searchRunning; }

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
    void startUpdateClicked();
    void selectFileClicked();
    void showLanguageMenu();
    void handleNamedEvent (const juce::String& name, int secondsToFinish);
    void beginTransfer();
    void showDeviceStatus (const juce::String& text);
    void versionAnswered (int generation, const juce::String& deviceText, const juce::String& version);
    void searchEnded();
    void showDescription();
    void progressPosted();
    void showProgressText (juce::String text);
    void flushProgress();
    void timerCallback() override;
    void showAlert (juce::MessageBoxIconType, const char* titleKey, const char* messageKey);
    juce::Array<juce::Component*> componentsWithOwnLook() const;

    int step = selectFile;
    int secondsToFinish = 0;        // shown while the device finishes after the last block
    bool updateInProgress = false;
    FirmwareImage firmware;
    HidDevice hidDevice;
    CustomLookAndFeel lookAndFeel;
    juce::CustomMenu languageMenu { 0 };
    LanguageSettings* settings = nullptr;
    bool quitAllowed = true;
    juce::VekLibUSBManager* usbManager = nullptr; // the process-wide instance; deleted with the screen

    // Device search: at most one scheduled; a request while one runs sets searchAgain.
    bool searchScheduled = false;
    bool searchRunning = false;
    bool searchAgain = false;
    int searchGeneration = 0;

    // Progress from the write thread: the newest value, and whether a post to show it waits.
    std::atomic<float> latestProgress { 0.0f };
    std::atomic<bool> progressPostWaiting { false };
    juce::String pendingProgressText;     // held back until the next frame
    double lastProgressShownMs = 0.0;

    // Made on the message thread before any other thread can see the screen; the watcher's
    // and the write thread's callbacks copy it to post work that may outlive the screen.
    const juce::Component::SafePointer<MainContentComponent> self { this };

    // After the image and the HID layer they use, so they stop first in any case.
    HID_Write_Thread writeThread { &firmware };
    BackgroundQueue deviceQueries { "Device queries" };

    std::unique_ptr<juce::FileChooser> fileChooser;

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
