#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/// The visual style's text button. It behaves exactly like juce::TextButton; its flat look comes
/// from the look-and-feel set on it (CustomLookAndFeel for this style).
class VekFlatTextButton final : public juce::TextButton
{
public:
    /// An unnamed button without text or tooltip; set its text afterwards.
    VekFlatTextButton() = default;

    /// A button whose name and text are buttonName, as juce::TextButton does.
    explicit VekFlatTextButton (const juce::String& buttonName);

    /// A named button (name and text buttonName) with the given tooltip.
    VekFlatTextButton (const juce::String& buttonName, const juce::String& toolTip);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VekFlatTextButton)
};
