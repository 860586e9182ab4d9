#pragma once

#include "kit/util/TranslationCatalogue.h"

#include <juce_graphics/juce_graphics.h>

// Installing a catalogue and choosing one (TranslationCatalogue.h) need no graphics; what
// follows also chooses the typeface that draws the texts.

/// Installs the catalogue that the system's display language selects and sets the
/// default look-and-feel's sans-serif typeface to `defaultTypefaceName()`.
void setTranslationForSystemLanguage (const char* defaultText, const char* simplifiedText,
                                      const char* traditionalText);

/// Same, with the display language given instead of asked from the system.
void setTranslationForDisplayLanguage (const juce::String& displayLanguage, const char* defaultText,
                                       const char* simplifiedText, const char* traditionalText);

/// The typeface for texts without one of their own: "SimSun" when it is installed;
/// otherwise the first installed font (font collections included) that draws both Latin
/// and Chinese, so Chinese texts never show as empty boxes. Null when there is none.
/// Found once per process, at the first call: the usual CJK font files are tried before any
/// font folder is searched, and the font is read from its file as glyphs are needed.
juce::Typeface::Ptr defaultTypeface();

/// The name of defaultTypeface(), or "SimSun" when there is none.
juce::String defaultTypefaceName();

/// One face of a font file (.ttf, .otf, or a collection: .ttc), read from the file as its
/// glyphs are needed rather than loaded whole. Null when the file has no scalable face of
/// that index. The typeface is used on one thread at a time, as the framework's are.
juce::Typeface::Ptr createTypefaceForFontFile (const juce::File& file, int faceIndex = 0);

/// Whether the typeface has outlines for Latin letters and for Simplified and Traditional
/// Chinese characters. A typeface of createTypefaceForFontFile() answers for its own face
/// alone; the framework's typefaces may answer with their fallback typeface's glyphs.
bool canDrawLatinAndChinese (juce::Typeface&);
