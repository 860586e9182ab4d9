#include <gtest/gtest.h>

#include "kit/KitDrawing.h"
#include "kit/util/Translation.h"
#include "style/DefaultLookAndFeel.h"

namespace
{
/// The program's look as the default one for the length of a test, as the program sets it.
/// Typefaces are looked up again on both sides: the cache keeps what an earlier look chose.
struct ProgramLook
{
    ProgramLook()
    {
        juce::Typeface::clearTypefaceCache();
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
    }

    ~ProgramLook()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }

    DefaultLookAndFeel look { juce::LookAndFeel_V4::getLightColourScheme() };
};

/// One line of text in black, drawn in `font` the way a label draws it.
juce::Image drawnText (const juce::String& text, const juce::Font& font)
{
    auto image = kitdrawing::blankImage (48, 40);
    juce::Graphics g (image);
    g.setColour (juce::Colours::black);
    g.setFont (font);
    g.drawSingleLineText (text, 4, 30);
    return image;
}

} // namespace

TEST (DefaultLookAndFeelText, TextsWithoutATypefaceDrawLatinSimplifiedAndTraditionalWithTheirOwnGlyphs)
{
    ProgramLook look;

    // A font that lacks them would draw every Chinese character as the same box, or as nothing.
    const char* const characters[] = {
        "A", "g",
        "\xe4\xb8\xad",                  // the same in both scripts
        "\xe8\xae\xbe", "\xe4\xbd\x93",  // Simplified
        "\xe8\xa8\xad", "\xe9\xab\x94",  // their Traditional forms
    };

    std::vector<juce::Image> drawn;

    for (auto* c : characters)
    {
        drawn.push_back (drawnText (juce::String::fromUTF8 (c), juce::Font (24.0f)));
        EXPECT_FALSE (kitdrawing::inkBounds (drawn.back()).isEmpty()) << c << " draws nothing";
    }

    for (size_t i = 0; i < drawn.size(); ++i)
        for (size_t j = i + 1; j < drawn.size(); ++j)
            EXPECT_FALSE (kitdrawing::samePixels (drawn[i], drawn[j])) << characters[i] << " and " << characters[j] << " look alike";
}

namespace
{
struct FontNameCase
{
    const char* name;
    juce::String (*typefaceName)();
    bool takesTheDefaultTypeface;
};

class DefaultLookAndFeelFontTest : public testing::TestWithParam<FontNameCase> {};
} // namespace

TEST_P (DefaultLookAndFeelFontTest, OnlyTextsWithoutATypefaceOfTheirOwnTakeTheDefaultTypeface)
{
    const auto defaultTypeface = ::defaultTypeface();
    ASSERT_NE (defaultTypeface, nullptr) << "the set-up installs a CJK font";

    DefaultLookAndFeel look (juce::LookAndFeel_V4::getLightColourScheme());
    const juce::Font font (GetParam().typefaceName(), 15.0f, juce::Font::plain);
    auto typeface = look.getTypefaceForFont (font);

    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface == defaultTypeface, GetParam().takesTheDefaultTypeface) << typeface->getName();
}

INSTANTIATE_TEST_SUITE_P (
    DefaultLookAndFeel, DefaultLookAndFeelFontTest,
    testing::Values (FontNameCase { "DefaultSansSerif", [] { return juce::Font::getDefaultSansSerifFontName(); }, true },
                     FontNameCase { "DefaultTypefaceByName", [] { return defaultTypefaceName(); }, true },
                     FontNameCase { "DefaultMonospaced", [] { return juce::Font::getDefaultMonospacedFontName(); }, false },
                     FontNameCase { "NamedLatinFont", [] { return juce::String ("DejaVu Sans"); }, false }),
    [] (const auto& p) { return std::string (p.param.name); });
