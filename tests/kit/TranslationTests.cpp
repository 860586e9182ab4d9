#include <gtest/gtest.h>

#include "kit/util/Translation.h"
#include "FontFiles.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
using fontfiles::collection;
using fontfiles::latinOnly;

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

    juce::Typeface::Ptr chinese = createTypefaceForFontFile (collection);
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
    auto typeface = createTypefaceForFontFile (c.file, c.faceIndex);

    if (c.family == nullptr)
    {
        EXPECT_EQ (typeface, nullptr);
        return;
    }

    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), c.family);
    EXPECT_EQ (canDrawLatinAndChinese (*typeface), c.drawsLatinAndChinese);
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
