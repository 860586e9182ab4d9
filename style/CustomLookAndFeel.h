#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/// The updater's look for its four text buttons and its progress label.
///
/// Buttons are flat rounded rectangles (radius 10) whose font follows the button
/// height; the button with the keyboard focus has a ring of its text's colour inside its edge; a label is never drawn as text but as a horizontal bar whose width
/// follows the number at the start of the label's text:
///   value in (0, 100]  -> partial bar in Label::textColourId
///   value above 100    -> full bar in Label::textColourId
///   0 or no number     -> background only
///   negative           -> full bar in TextEditor::highlightColourId
/// Everything else comes unchanged from LookAndFeel_V2.
class CustomLookAndFeel final : public juce::LookAndFeel_V2
{
public:
    CustomLookAndFeel() = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;

    /// Where the focus ring lies: its distance from the button's edge, and its width, in pixels.
    static constexpr float focusRingInset = 3.0f;
    static constexpr float focusRingThickness = 2.0f;

    /// Font height for a text button of the given height: 0.6 per pixel up to 20 px, 0.3 above.
    static float fontHeightForButton (int buttonHeight);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
};
