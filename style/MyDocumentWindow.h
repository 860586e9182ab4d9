#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/// A top-level document window with a transparent background and a flat dark title bar whose
/// buttons are drawn from the built-in cross images (close_dark.png, close_light.png).
///
/// The window owns its look-and-feel for its whole life. Button presses reach DocumentWindow's
/// own handlers (closeButtonPressed, minimiseButtonPressed, maximiseButtonPressed) unchanged.
/// Message thread only.
class MyDocumentWindow : public juce::DocumentWindow
{
public:
    /// The window's title-bar look; changes only the three title-bar decisions of LookAndFeel_V2.
    class SelfLookAndFeel final : public juce::LookAndFeel_V2
    {
    public:
        SelfLookAndFeel() = default;

        /// Flat 0xff333333 bar with the name in white, font height h * 0.5, centred over the whole
        /// bar but kept inside the title space and cut with an ellipsis when it does not fit.
        /// The icon, if any, sits left of the name, at 60 % opacity while the window is inactive.
        /// Draws nothing when the bar has no area.
        void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h,
                                         int titleSpaceX, int titleSpaceW,
                                         const juce::Image* icon, bool drawTitleTextOnLeft) override;

        /// An unnamed ImageButton for DocumentWindow::closeButton, minimiseButton or maximiseButton,
        /// owned by the caller; nullptr for any other type. Every button shows the dark cross; the
        /// close button shows the light one under the mouse and while pressed.
        juce::Button* createDocumentWindowButton (int buttonType) override;

        /// Cells of width W = h - h / 8 from the left or the right end of the title bar: close first,
        /// shrunk to 70 % and centred in its cell; then minimise and maximise (left) or maximise and
        /// minimise (right), each filling its cell. An absent button leaves its cell to the next one.
        void positionDocumentWindowButtons (juce::DocumentWindow&,
                                            int titleBarX, int titleBarY, int titleBarW, int titleBarH,
                                            juce::Button* minimiseButton, juce::Button* maximiseButton,
                                            juce::Button* closeButton, bool positionTitleBarButtonsOnLeft) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelfLookAndFeel)
    };

    /// A window with the given title and title-bar buttons (DocumentWindow's minimiseButton,
    /// maximiseButton and closeButton flags, combinable), put on the desktop when addToDesktop is set.
    MyDocumentWindow (const juce::String& title, int buttonsWanted, bool addToDesktop = true);
    ~MyDocumentWindow() override;

private:
    std::unique_ptr<SelfLookAndFeel> selfLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyDocumentWindow)
};
