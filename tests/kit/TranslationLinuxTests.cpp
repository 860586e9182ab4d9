// A font file's typeface against the framework's own typeface of the same face, which on Linux
// FreeType makes too (on Windows GDI makes it, with metrics of its own).

#include <gtest/gtest.h>

#include "kit/util/Translation.h"
#include "FontFiles.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
using fontfiles::collection;

/// Outline bounds of each character, in the typeface's units (height 1).
juce::Rectangle<float> glyphBounds (juce::Typeface& typeface, juce::juce_wchar character)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions (juce::String::charToString (character), glyphs, offsets);

    juce::Path outline;
    if (glyphs.size() == 1)
        typeface.getOutlineForGlyph (glyphs[0], outline);

    return outline.getBounds();
}
} // namespace

TEST (TranslationFontFile, MeasuresAndOutlinesAsTheFrameworkDoesFromTheWholeFile)
{
    // The framework's own typeface of the same face, made from the file's bytes in memory.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (collection.loadFileAsData (bytes)) << "the set-up installs fonts-wqy-microhei";
    auto reference = juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize());
    auto fromFile = createTypefaceForFontFile (collection);
    ASSERT_NE (reference, nullptr);
    ASSERT_NE (fromFile, nullptr);

    EXPECT_FLOAT_EQ (fromFile->getAscent(), reference->getAscent());
    EXPECT_FLOAT_EQ (fromFile->getDescent(), reference->getDescent());

    // Latin, Simplified and Traditional Chinese, full-width punctuation, a space.
    const auto text = juce::String (juce::CharPointer_UTF8 ("Start Update \xe5\xbc\x80\xe5\xa7\x8b\xe5\x8d\x87\xe7\xba\xa7"
                                                            "\xe9\x96\x8b\xe5\xa7\x8b\xe5\x8d\x87\xe7\xb4\x9a\xef\xbc\x9a"));
    EXPECT_NEAR (fromFile->getStringWidth (text), reference->getStringWidth (text), 1.0e-4f);

    for (auto t = text.getCharPointer(); ! t.isEmpty();)
    {
        const auto c = t.getAndAdvance();
        const auto expected = glyphBounds (*reference, c);
        const auto actual = glyphBounds (*fromFile, c);
        const auto close = [] (float a, float b) { return std::abs (a - b) < 1.0e-3f; };

        EXPECT_TRUE (close (actual.getX(), expected.getX()) && close (actual.getY(), expected.getY())
                     && close (actual.getRight(), expected.getRight()) && close (actual.getBottom(), expected.getBottom()))
            << "U+" << juce::String::toHexString ((int) c) << ": " << actual.toString() << " against "
            << expected.toString();
    }
}
