#include "kit/util/SystemTypefaceGlyphs.h"

namespace juce
{

bool systemTypefaceHasOutline (Typeface& typeface, juce_wchar character)
{
    // GetGlyphIndices marks a character the face lacks with 0xffff; glyph 0 is the face's
    // "missing" box.
    constexpr int missing = 0xffff;

    Array<int> glyphs;
    Array<float> offsets;
    typeface.getGlyphPositions (String::charToString (character), glyphs, offsets);

    Path outline;
    return glyphs.size() == 1 && glyphs[0] != missing && glyphs[0] != 0
        && typeface.getOutlineForGlyph (glyphs[0], outline) && ! outline.isEmpty();
}

} // namespace juce
