#pragma once

#include <juce_core/juce_core.h>

/// Rows of "label value" whose values start in one column: the widest label's width and a
/// space, or `minimum` when that is wider. Widths are a terminal's columns: a wide (CJK)
/// character takes two, so Chinese labels line up as English ones do.
class LabelColumn final
{
public:
    LabelColumn (const juce::StringArray& labels, int minimum);

    /// The label, spaces up to the column, and the value.
    juce::String row (const juce::String& label, const juce::String& value) const;

    /// How many terminal columns the text takes: two for each East Asian wide or fullwidth
    /// character, one for any other.
    static int columnsOf (const juce::String& text);

private:
    int column;
};
