#include <gtest/gtest.h>

#include "kit/util/Translation.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The CJK font the set-up installs (Debian's fonts-wqy-microhei), a collection of two faces,
// and a Latin-only font that comes with the desktop libraries the build needs.
namespace
{
const juce::File collection ("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
const juce::File latinOnly ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

struct FontFileCase
{
    const char* name;
    juce::File file;
    int faceIndex;
    const char* family;          // nullptr: no typeface
    bool drawsLatinAndChinese;
};

/// While it is the default look, every font without a typeface of its own, the fallback font
/// among them, is drawn in the collection's face: a typeface that lacks a character would seem
/// to draw it through its fallback.
struct ChineseFallbackLook final : juce::LookAndFeel_V4
{
    ChineseFallbackLook()
    {
        juce::Typeface::clearTypefaceCache();
        juce::LookAndFeel::setDefaultLookAndFeel (this);
    }

    ~ChineseFallbackLook() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override { return chinese; }

    juce::Typeface::Ptr chinese = juce::createTypefaceForFontFile (collection);
};

class FontFileTest : public testing::TestWithParam<FontFileCase>
{
protected:
    ChineseFallbackLook fallback;
};
} // namespace

TEST_P (FontFileTest, OpensTheFaceOfTheFile)
{
    const auto& c = GetParam();
    auto typeface = juce::createTypefaceForFontFile (c.file, c.faceIndex);

    if (c.family == nullptr)
    {
        EXPECT_EQ (typeface, nullptr);
        return;
    }

    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), c.family);
    EXPECT_EQ (juce::canDrawLatinAndChinese (*typeface), c.drawsLatinAndChinese);
}

INSTANTIATE_TEST_SUITE_P (
    Translation, FontFileTest,
    testing::Values (FontFileCase { "CollectionFirstFace", collection, 0, "WenQuanYi Micro Hei", true },
                     FontFileCase { "CollectionSecondFace", collection, 1, "WenQuanYi Micro Hei Mono", true },
                     FontFileCase { "CollectionPastItsFaces", collection, 2, nullptr, false },
                     FontFileCase { "LatinOnlyFont", latinOnly, 0, "DejaVu Sans", false },
                     FontFileCase { "MissingFile", juce::File ("/nonexistent/font.ttc"), 0, nullptr, false },
                     FontFileCase { "NotAFont", juce::File ("/etc/passwd"), 0, nullptr, false }),
    [] (const auto& p) { return std::string (p.param.name); });

namespace
{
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
    auto fromFile = juce::createTypefaceForFontFile (collection);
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
