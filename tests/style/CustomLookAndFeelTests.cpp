/*
 * Draws progress labels and button backgrounds with CustomLookAndFeel into off-screen images and
 * checks single pixels, and also checks the font it gives for text buttons. The bar tests go
 * through renderLabel and measure the result with paintedBarWidth, while the state colours come
 * from drawnButtonColour and are compared with what expectedColour works out separately. The
 * images start fully transparent, so an alpha of zero means that nothing was painted there. The
 * focus ring test also needs a window on the desktop, because a button can take the keyboard focus
 * only while it is showing.
 */
#include <gtest/gtest.h>

#include "style/CustomLookAndFeel.h"
#include "kit/widgets/ProgressLabel.h"

namespace
{
const juce::Colour track { 0xfff0f0f0 };
const juce::Colour bar { 0xff20b5b4 };
// Goes in as the label's highlight colour and is expected back as the bar's colour for a negative
// value such as "-1".
const juce::Colour failure { 0xfffc5252 };

struct BarCase
{
    const char* text;
    int width;
    int expectedBarWidth;
    juce::uint32 expectedBarColour; // colour left of the bar's end (only when the bar is not empty)
};

// Renders a progress label the way the screen sets it up and returns the image.
juce::Image renderLabel (CustomLookAndFeel& lf, const juce::String& text, int width, int height = 5)
{
    juce::Label label ("new label", text);
    label.setColour (juce::Label::backgroundColourId, track);
    label.setColour (juce::Label::textColourId, bar);
    label.setColour (juce::TextEditor::highlightColourId, failure);
    label.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    label.setBounds (0, 0, width, height);

    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    lf.drawLabel (g, label);
    return image;
}

// Counts pixels from the left in row 2, the middle row at the default height of 5, up to the first
// one with exactly the track colour. A bar that fills the label gives the image width, a label
// without a bar gives 0. The image must be at least 3 pixels high.
int paintedBarWidth (const juce::Image& image)
{
    int x = 0;
    while (x < image.getWidth() && image.getPixelAt (x, 2) != track)
        ++x;
    return x;
}
} // namespace

class ProgressBarTest : public testing::TestWithParam<BarCase> {};

TEST_P (ProgressBarTest, DrawsTheBarForTheLabelText)
{
    CustomLookAndFeel lf;
    const auto& c = GetParam();
    const auto image = renderLabel (lf, c.text, c.width);

    EXPECT_EQ (paintedBarWidth (image), c.expectedBarWidth);

    if (c.expectedBarWidth > 0)
    {
        // The bar's last pixel is read in the top row, so this also shows that the bar reaches up
        // to row 0.
        EXPECT_EQ (image.getPixelAt (c.expectedBarWidth - 1, 0).getARGB(), c.expectedBarColour);
    }

    if (c.expectedBarWidth < c.width)
    {
        EXPECT_EQ (image.getPixelAt (c.width - 1, 4), track) << "the rest is the track";
    }
}

// The text is a percentage of the width: "50" of 200 gives 100 pixels and "37.5 %" gives 75, with
// the percent sign ignored. "150" stops at the full width, 0.4 % of 100 is less than one pixel and
// gives 0, and a negative number fills the whole label in the failure colour.
INSTANTIATE_TEST_SUITE_P (Texts, ProgressBarTest,
                          testing::Values (BarCase { "50", 200, 100, bar.getARGB() },
                                           BarCase { "150", 200, 200, bar.getARGB() },
                                           BarCase { "0.4", 100, 0, 0 },
                                           BarCase { "abc", 100, 0, 0 },
                                           BarCase { "", 100, 0, 0 },
                                           BarCase { "-1", 100, 100, failure.getARGB() },
                                           BarCase { "37.5 %", 200, 75, bar.getARGB() },
                                           BarCase { "100", 352, 352, bar.getARGB() }),
                          [] (const auto& p)
                          {
                              // GoogleTest accepts only letters, digits and underscores in these
                              // names, and they must be unique. Other characters are dropped and a
                              // minus becomes m, so "-1" gives Text_m1_Width100 and "37.5 %" gives
                              // Text_375_Width200.
                              return "Text_" + juce::String (p.param.text).retainCharacters ("0123456789abc-").replaceCharacter ('-', 'm').toStdString()
                                     + "_Width" + std::to_string (p.param.width);
                          });

// A value of "0" leaves the bar empty and a height of 30 leaves room for text, so a drawn glyph
// would show as a pixel that is not the track colour.
TEST (ProgressBar, NeverShowsTheLabelText)
{
    CustomLookAndFeel lf;
    const auto image = renderLabel (lf, "0", 120, 30);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y), track) << x << "," << y;
}

TEST (ProgressBar, ChoosesTheColourFromTheUnclampedValue)
{
    // "0.4" draws no pixels but has chosen the bar colour: widen the label until it shows.
    EXPECT_EQ (ProgressLabel::barWidthForText ("0.4", 1000), 4);
    CustomLookAndFeel lf;
    EXPECT_EQ (renderLabel (lf, "0.4", 1000).getPixelAt (0, 0), bar);
    // At the same width a value of exactly 0 still has no bar.
    EXPECT_EQ (renderLabel (lf, "0", 1000).getPixelAt (0, 0), track);
}

// The expected sizes are 0.6 of the height up to 20 and 0.3 for each pixel above it: 21 gives 12 +
// 0.3 = 12.3, and 50 gives 12 + 30 * 0.3 = 21.
TEST (TextButtonFont, FollowsTheButtonHeight)
{
    CustomLookAndFeel lf;
    juce::TextButton button;
    const std::pair<int, float> cases[] = { { 10, 6.0f }, { 20, 12.0f }, { 21, 12.3f }, { 30, 15.0f }, { 50, 21.0f } };

    for (auto [height, expected] : cases)
    {
        const auto font = lf.getTextButtonFont (button, height);
        EXPECT_NEAR (font.getHeight(), expected, 1.0e-4f) << "button height " << height;
        EXPECT_FALSE (font.isBold());
        EXPECT_FALSE (font.isItalic());
    }
}

namespace
{
// Hover and press are passed as arguments, so only the enabled state is read from the button
// itself. The button is in no window and therefore has no keyboard focus.
juce::Colour drawnButtonColour (bool enabled, bool over, bool down)
{
    CustomLookAndFeel lf;
    juce::TextButton button ("b");
    button.setBounds (0, 0, 60, 30);
    button.setEnabled (enabled);

    juce::Image image (juce::Image::ARGB, 60, 30, true);
    juce::Graphics g (image);
    lf.drawButtonBackground (g, button, juce::Colour (0xff21b5b5), over, down);
    return image.getPixelAt (30, 15);
}

// Starts from the same base colour that drawnButtonColour passes in, so the two must change
// together. A contrast of 0 skips that step, and alpha is applied last.
juce::Colour expectedColour (float contrast, float alpha)
{
    auto c = juce::Colour (0xff21b5b5).withMultipliedSaturation (0.9f);
    if (contrast > 0.0f)
        c = c.contrasting (contrast);
    return c.withMultipliedAlpha (alpha);
}

// At an alpha of about 128 one step in the stored channel becomes about two when it is divided
// back, which the limit of 3 covers. A contrast of 0.1 moves green from 181 to about 163, so the
// states stay apart.
bool near (juce::Colour a, juce::Colour b)
{
    // Premultiplied storage loses a little precision at half alpha.
    return std::abs (a.getRed() - b.getRed()) <= 3 && std::abs (a.getGreen() - b.getGreen()) <= 3
        && std::abs (a.getBlue() - b.getBlue()) <= 3 && std::abs (a.getAlpha() - b.getAlpha()) <= 1;
}
} // namespace

TEST (ButtonBackground, StateColours)
{
    struct Case { bool enabled, over, down; float contrast, alpha; };
    const Case cases[] = {
        { true,  false, false, 0.0f, 1.0f },
        { true,  true,  false, 0.1f, 1.0f },
        { true,  true,  true,  0.2f, 1.0f }, // pressed wins over hovered
        { true,  false, true,  0.2f, 1.0f },
        { false, false, false, 0.0f, 0.5f },
    };

    for (auto& c : cases)
    {
        const auto drawn = drawnButtonColour (c.enabled, c.over, c.down);
        const auto expected = expectedColour (c.contrast, c.alpha);
        EXPECT_TRUE (near (drawn, expected))
            << "enabled " << c.enabled << " over " << c.over << " down " << c.down
            << ": drew " << drawn.toDisplayString (true) << ", expected " << expected.toDisplayString (true);
    }
}

TEST (ButtonBackground, FillsTheWholeButtonWithRoundedCorners)
{
    CustomLookAndFeel lf;
    juce::TextButton button ("b");
    button.setBounds (0, 0, 120, 33);

    juce::Image image (juce::Image::ARGB, 120, 33, true);
    juce::Graphics g (image);
    lf.drawButtonBackground (g, button, juce::Colour (0xff319cd8), false, false);

    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "corner is rounded";
    EXPECT_EQ (image.getPixelAt (119, 32).getAlpha(), 0) << "corner is rounded";
    EXPECT_GE (image.getPixelAt (60, 0).getAlpha(), 250) << "no inset at the top edge";
    EXPECT_GE (image.getPixelAt (0, 16).getAlpha(), 250) << "no inset at the left edge";
    EXPECT_GE (image.getPixelAt (119, 16).getAlpha(), 250) << "no inset at the right edge";
}

TEST (ButtonBackground, TheFocusedButtonHasARingOfItsTextColourInsideItsEdge)
{
    CustomLookAndFeel lf;
    juce::Component window;
    juce::TextButton button ("b"), other ("o");
    window.setBounds (0, 0, 240, 33);

    for (auto* b : { &button, &other })
    {
        // The ring takes the text colour, so both buttons get the same one and differ only in
        // focus.
        b->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        window.addAndMakeVisible (*b);
    }

    button.setBounds (0, 0, 120, 33);
    other.setBounds (120, 0, 120, 33);
    // The window must be on the desktop and visible before the focus is requested. Without the
    // focus the ring checks would mean nothing, hence the ASSERT below.
    window.addToDesktop (0);
    window.setVisible (true);
    button.grabKeyboardFocus();
    ASSERT_TRUE (button.hasKeyboardFocus (false));

    const auto draw = [&lf] (juce::TextButton& b)
    {
        juce::Image image (juce::Image::ARGB, 120, 33, true);
        juce::Graphics g (image);
        lf.drawButtonBackground (g, b, juce::Colour (0xff319cd8), false, false);
        return image;
    };

    const auto focused = draw (button);
    const auto plain = draw (other);
    // Adding 0.5 before the cast rounds to the nearest pixel row instead of cutting off.
    const auto ringY = (int) (CustomLookAndFeel::focusRingInset + 0.5f);

    // On the ring: white where the focused button has it, the fill where the other has none.
    EXPECT_GE (focused.getPixelAt (60, ringY).getBrightness(), 0.9f) << focused.getPixelAt (60, ringY).toDisplayString (true);
    // The fill's largest channel is 0xd8, a brightness of about 0.85, so 0.9 separates it from the
    // white ring.
    EXPECT_LT (plain.getPixelAt (60, ringY).getBrightness(), 0.9f);
    EXPECT_LT (focused.getPixelAt (60, 0).getBrightness(), 0.9f) << "outside the ring, the fill";
    EXPECT_LT (focused.getPixelAt (60, 16).getBrightness(), 0.9f) << "inside the ring, the fill";
}
