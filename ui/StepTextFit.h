#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Whether a step text can be read whole in the step label, and what the label shows when it
    cannot. A label fits its text into its lines, squashing it up to its minimum horizontal
    scale, and cuts what is left with "..."; a longer advice (such as the one for a device this
    user may not open) is shown whole in the description box, its first sentence in the label.
*/
namespace StepTextFit
{
    /// The label, at its size, font and border, draws every character of `text`.
    bool fitsLabel (const juce::Label& label, const juce::String& text);

    /// The text up to and with its first full stop ("." before a space or a line end, or "。"),
    /// the step's number ("2.") not counted; the whole text when it has none.
    juce::String firstSentence (const juce::String& text);
}
