#include "kit/util/SystemTypefaceGlyphs.h"

bool systemTypefaceHasOutline (juce::Typeface& typeface, juce::juce_wchar character)
{
    // GetGlyphIndices marks a character the face lacks with 0xffff; glyph 0 is the face's
    // "missing" box.
    constexpr int missing = 0xffff;

    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions (juce::String::charToString (character), glyphs, offsets);

    juce::Path outline;
    return glyphs.size() == 1 && glyphs[0] != missing && glyphs[0] != 0
        && typeface.getOutlineForGlyph (glyphs[0], outline) && ! outline.isEmpty();
}
