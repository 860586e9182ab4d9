#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A label that shows the number in its text as a pill-shaped progress bar.

    Set the progress with the ordinary Label text operations:
      value in (0, 100]  -> partial bar in Label::textColourId
      value above 100    -> full bar in Label::textColourId
      0 or no number     -> the empty track (Label::backgroundColourId)
      negative           -> full bar in TextEditor::highlightColourId
    The text itself is never drawn. The look-and-feel lives inside the label and is set on it
    for the label's whole life. Message thread only.
*/
class ProgressLabel final : public juce::Label
{
public:
    /// Draws a label as a track and a bar, both rounded to half the label's height.
    class CustomLookAndFeel final : public juce::LookAndFeel_V2
    {
    public:
        CustomLookAndFeel() = default;

        void drawLabel (juce::Graphics&, juce::Label&) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
    };

    /// A red track with a green bar; negative values show a blue bar.
    ProgressLabel();

    /// Track, bar (values above 0) and third colour (values 0 and below).
    ProgressLabel (juce::Colour trackColour, juce::Colour barColour, juce::Colour thirdColour);

    ~ProgressLabel() override;

    /// Keeps an in-place editor where it is: the label only shows a bar.
    void resized() override {}

    /// Width in pixels of the bar that a label `width` pixels wide shows for `text`: the
    /// percentage capped at 100, a negative one taken as 100, text that is no number as 0.
    static int barWidthForText (const juce::String& text, int width);

private:
    CustomLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressLabel)
};
