#pragma once

#include "app/LanguageSettings.h"
#include "app/QuitOnSignal.h"
#include "app/VEKDFUUpdaterApplication.h"

class MainContentComponent;

/// The one main window: native title bar with a close button only, resize limits
/// 350 x 382 up to 9999 x 9999, and the updater screen as its owned content.
class VEKDFUUpdaterApplication::MainWindow final : public juce::DocumentWindow,
                                                   public QuitOnSignal::Screen
{
public:
    explicit MainWindow (const juce::String& name);

    /// Deletes the screen while the settings it points at still exist.
    ~MainWindow() override;

    /// Closing asks the application to quit, which it does unless the flash is being written.
    void closeButtonPressed() override;

    /// The focus the window itself gets goes on to the screen's first button.
    void focusGained (FocusChangeType) override;

    MainContentComponent& getScreen() const noexcept { return *content; }

    // QuitOnSignal::Screen, answered by the updater screen.
    bool isQuitAllowed() const override;
    bool isUpdateRunning() const override;
    void stopUpdate() override;

private:
    LanguageSettings settings { LanguageSettings::windowFolder, LanguageSettings::windowFile };
    MainContentComponent* content = nullptr; // owned by the window through setContentOwned

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
