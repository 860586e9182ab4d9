#include "cli/LabelColumn.h"

namespace
{

/// The blocks of wide and fullwidth characters (Hangul Jamo, the CJK blocks with their
/// punctuation and kana, Hangul syllables, the compatibility ideographs and forms, the
/// fullwidth forms, and the supplementary ideographic planes).
bool isWide (juce::juce_wchar c)
{
    return (c >= 0x1100 && c <= 0x115f) || (c >= 0x2e80 && c <= 0x303e) || (c >= 0x3041 && c <= 0xa4cf)
        || (c >= 0xac00 && c <= 0xd7a3) || (c >= 0xf900 && c <= 0xfaff) || (c >= 0xfe30 && c <= 0xfe4f)
        || (c >= 0xff00 && c <= 0xff60) || (c >= 0xffe0 && c <= 0xffe6) || (c >= 0x20000 && c <= 0x3fffd);
}

} // namespace

LabelColumn::LabelColumn (const juce::StringArray& labels, int minimum)
    : column (minimum)
{
    for (auto& label : labels)
        column = juce::jmax (column, columnsOf (label) + 1);
}

juce::String LabelColumn::row (const juce::String& label, const juce::String& value) const
{
    return label + juce::String::repeatedString (" ", juce::jmax (1, column - columnsOf (label))) + value;
}

int LabelColumn::columnsOf (const juce::String& text)
{
    int columns = 0;

    for (auto c : text)
        columns += isWide (c) ? 2 : 1;

    return columns;
}
