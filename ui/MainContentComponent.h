#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "device/HidDevice.h"
#include "kit/usb/VekLibUSBManager.h"
#include "kit/widgets/CustomMenu.h"
#include "style/CustomLookAndFeel.h"
#include "ui/UpdateStep.h"
#include "update/FirmwareImage.h"
#include "update/HID_Write_Thread.h"

class LanguageSettings;

/// The updater screen: a status line, the image description, Refresh and language
/// buttons, a thin progress bar, the step text, Start Update and Select File..., and
/// the program version. It shows and routes; the image, the device search, the write
/// thread and the settings live in their own classes.
///
/// Threads: everything runs on the message thread except usbDeviceChanged (the watcher's
/// thread) and handleUpdateEvent (the write thread); both only copy and post.
class MainContentComponent final : public juce::Component,
                                   public juce::VekLibUSBManager::Listener,
                                   public HID_Write_Thread::Listener,
                                   public juce::Button::Listener,
                                   public juce::ComboBox::Listener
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
    /// an update runs.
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

    //==============================================================================
    int getStep() const noexcept                           { return step; }
    bool isQuitAllowed() const noexcept                    { return quitAllowed; }
    bool isUpdateRunning() const                           { return writeThread.isThreadRunning(); }

    /// Asks the running update to stop between two reports; the update then ends as a
    /// failure with the device closed. isUpdateRunning() becomes false when its final
    /// event has been handled on the message thread.
    void stopUpdate();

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
    void handleNamedEvent (const juce::String& name);
    void scheduleDeviceSearch();
    void showAlert (juce::MessageBoxIconType, const char* titleKey, const char* messageKey);
    juce::Array<juce::Component*> componentsWithOwnLook() const;

    int step = selectFile;
    HID_Write_Thread writeThread { &firmware };
    FirmwareImage firmware;
    HidDevice hidDevice;
    CustomLookAndFeel lookAndFeel;
    juce::CustomMenu languageMenu { 0 };
    LanguageSettings* settings = nullptr;
    bool quitAllowed = true;
    juce::VekLibUSBManager* usbManager = nullptr; // the process-wide instance; deleted with the screen

    // Made on the message thread before any other thread can see the screen; the watcher's
    // and the write thread's callbacks copy it to post work that may outlive the screen.
    const juce::Component::SafePointer<MainContentComponent> self { this };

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
