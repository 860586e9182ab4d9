#pragma once

#include <juce_graphics/juce_graphics.h>

/** Whether one of the framework's own typefaces has an outline of its own for the character,
    rather than none or its fallback typeface's.

    Linux (SystemTypefaceGlyphsLinux.cpp): the framework's typefaces number their glyphs by
    character and answer a missing one with none or with the fallback typeface's glyph.
    Windows (SystemTypefaceGlyphsWindows.cpp): GDI numbers the glyphs of the face itself and
    marks a missing one.
*/
bool systemTypefaceHasOutline (juce::Typeface& typeface, juce::juce_wchar character);
