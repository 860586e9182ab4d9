/*
 * Hands the name, and the tooltip where there is one, to the matching juce::TextButton
 * constructor.
 */
#include "style/VekFlatTextButton.h"

VekFlatTextButton::VekFlatTextButton (const juce::String& buttonName)
    : juce::TextButton (buttonName)
{
}

VekFlatTextButton::VekFlatTextButton (const juce::String& buttonName, const juce::String& toolTip)
    : juce::TextButton (buttonName, toolTip)
{
}
