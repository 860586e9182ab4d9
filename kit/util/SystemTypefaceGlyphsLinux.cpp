#include "kit/util/SystemTypefaceGlyphs.h"

namespace juce
{

bool systemTypefaceHasOutline (Typeface& typeface, juce_wchar character)
{
    // Ask for the character itself and a real outline; a fallback that has the character can
    // still answer for them.
    Array<int> glyphs;
    Array<float> offsets;
    typeface.getGlyphPositions (String::charToString (character), glyphs, offsets);

    Path outline;
    return glyphs.size() == 1 && glyphs[0] == (int) character
        && typeface.getOutlineForGlyph (glyphs[0], outline) && ! outline.isEmpty();
}

} // namespace juce
