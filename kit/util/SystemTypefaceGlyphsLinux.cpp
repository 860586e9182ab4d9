#include "kit/util/SystemTypefaceGlyphs.h"

bool systemTypefaceHasOutline (juce::Typeface& typeface, juce::juce_wchar character)
{
    // Ask for the character itself and a real outline; a fallback that has the character can
    // still answer for them.
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions (juce::String::charToString (character), glyphs, offsets);

    juce::Path outline;
    return glyphs.size() == 1 && glyphs[0] == (int) character
        && typeface.getOutlineForGlyph (glyphs[0], outline) && ! outline.isEmpty();
}
