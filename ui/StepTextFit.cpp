/*
 * Lays a text out with the label's own measures to see whether all of it gets drawn, and finds the
 * first sentence of one that is too long.
 */
#include "ui/StepTextFit.h"

namespace
{
juce::String withoutSpaces (const juce::String& text)
{
    return text.removeCharacters (" \t\r\n");
}
} // namespace

bool StepTextFit::fitsLabel (const juce::Label& label, const juce::String& text)
{
    // As juce::LookAndFeel_V2::drawLabel lays it out.
    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
    const auto font = label.getFont();
    // Whole lines only: a height of 40 with a font height of 15 gives 2; a lower label still gets
    // 1.
    const auto lines = juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight()));

    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, text, (float) area.getX(), (float) area.getY(), (float) area.getWidth(), (float) area.getHeight(),
                          label.getJustificationType(), lines, label.getMinimumHorizontalScale());

    // A cut text ends with "..." in place of what did not fit.
    juce::String drawn;

    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        drawn << juce::String::charToString (glyphs.getGlyph (i).getCharacter());

    // Line wrapping may drop blanks, so only the other characters must match.
    return withoutSpaces (drawn) == withoutSpaces (text);
}

juce::String StepTextFit::firstSentence (const juce::String& text)
{
    // "2. The device..." and "2.设备...": the number's point is no sentence's end.
    const auto numberEnd = text.indexOfChar ('.') + 1;
    // In "2. The" numberEnd is 2 and "2" is all digits, so the search starts behind the point;
    // "Wait. Go" starts at 0.
    const auto start = numberEnd > 0 && text.substring (0, numberEnd - 1).containsOnly ("0123456789") ? numberEnd : 0;

    for (int i = start; i < text.length(); ++i)
    {
        const auto c = text[i];
        // Behind the last character this is 0, which ends a sentence too; the point in "1.5" does
        // not.
        const auto next = text[i + 1];

        if (c == 0x3002 || (c == '.' && (next == 0 || next == ' ' || next == '\n')))
            return text.substring (0, i + 1);
    }

    return text;
}
