/*
 * Measures the fonts and pixels that a custom look produces for labels and text buttons. Some
 * tests ask the look for a font and compare its height or typeface name; others call its drawing
 * methods on a transparent image and probe the result with the kitdrawing helpers. The look is
 * called directly and is not installed on the components, so what is drawn depends on the
 * component's own size, colours and state. The font-file test skips itself when the font cannot be
 * read.
 */
#include "kit/widgets/CustomLookAndFeel_V1.h"
#include "KitDrawing.h"

#include <gtest/gtest.h>

using namespace kitdrawing;

namespace
{
// The result of the load is not checked here: a file that cannot be read leaves the block empty,
// and the caller takes that as its sign to skip.
juce::MemoryBlock fontFileData()
{
    juce::MemoryBlock data;
    juce::File ("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf").loadFileAsData (data);
    return data;
}

juce::Image drawnLabel (CustomLookAndFeel_V1& lf, juce::Label& label)
{
    auto image = blankImage (label.getWidth(), label.getHeight());
    juce::Graphics g (image);
    lf.drawLabel (g, label);
    return image;
}

// The two false arguments stand for a button that is neither under the mouse nor pressed, so
// toggle state and enablement alone vary the colour.
juce::Image drawnButtonText (CustomLookAndFeel_V1& lf, juce::TextButton& button)
{
    auto image = blankImage (button.getWidth(), button.getHeight());
    juce::Graphics g (image);
    lf.drawButtonText (g, button, false, false);
    return image;
}
} // namespace

TEST (CustomLookAndFeel_V1, LabelFontIsSevenTenthsOfTheHeightOfOneLine)
{
    struct Case { const char* text; int height; float expected; };
    // The height is divided by the number of lines, then multiplied by 0.7: "one\ntwo" gives 40 /
    // 2 = 20, so 14. A trailing line break counts as a further line (30 / 2 = 15, so 10.5), and an
    // empty text counts as one line rather than dividing by zero.
    const Case cases[] = {
        { "one\ntwo", 40, 14.0f },
        { "one line", 40, 28.0f },
        { "a\nb\nc", 40, 13.0f * 0.7f },   // whole pixels per line: 40 / 3 = 13
        { "", 41, 41.0f * 0.7f },
        { "trailing\n", 30, 10.5f },
    };

    CustomLookAndFeel_V1 lf;

    for (const auto& c : cases)
    {
        juce::Label label ({}, c.text);
        label.setBounds (0, 0, 100, c.height);
        const auto font = lf.getLabelFont (label);
        EXPECT_FLOAT_EQ (font.getHeight(), c.expected) << c.text;
        EXPECT_FALSE (font.isBold());
    }
}

TEST (CustomLookAndFeel_V1, ButtonFontFollowsTheButtonsOwnHeight)
{
    CustomLookAndFeel_V1 lf;
    juce::TextButton button ("OK");
    button.setBounds (0, 0, 80, 30);

    EXPECT_FLOAT_EQ (lf.getTextButtonFont (button, 30).getHeight(), 21.0f);
    EXPECT_FLOAT_EQ (lf.getTextButtonFont (button, 99).getHeight(), 21.0f) << "the height argument is not used";
}

TEST (CustomLookAndFeel_V1, FontFromDataIsUsedForButtonsAndLabels)
{
    const auto data = fontFileData();

    if (data.isEmpty())
        GTEST_SKIP() << "DejaVu Serif is not installed";

    CustomLookAndFeel_V1 lf;
    juce::Label label ({}, "Text");
    label.setBounds (0, 0, 100, 20);
    juce::TextButton button ("OK");
    button.setBounds (0, 0, 80, 30);

    // The refused call comes before the good one, so the default typeface seen next shows that a
    // failure installs nothing. The garbage at the end makes the opposite check, that a failure
    // does not drop a typeface already set.
    EXPECT_FALSE (lf.setFontFromData (data.getData(), 0));
    EXPECT_EQ (lf.getLabelFont (label).getTypefaceName(), juce::Font::getDefaultSansSerifFontName());

    EXPECT_TRUE (lf.setFontFromData (data.getData(), data.getSize()));
    EXPECT_EQ (lf.getLabelFont (label).getTypefaceName(), "DejaVu Serif");
    EXPECT_FLOAT_EQ (lf.getLabelFont (label).getHeight(), 14.0f);
    EXPECT_EQ (lf.getTextButtonFont (button, 30).getTypefaceName(), "DejaVu Serif");
    EXPECT_FLOAT_EQ (lf.getTextButtonFont (button, 30).getHeight(), 21.0f);

    // Data that holds no font changes nothing.
    const char garbage[] = "this is not a font file at all";
    EXPECT_FALSE (lf.setFontFromData (garbage, sizeof (garbage)));
    EXPECT_EQ (lf.getLabelFont (label).getTypefaceName(), "DejaVu Serif");
}

TEST (CustomLookAndFeel_V1, LabelHasBackgroundOutlineAndTextDimmedWhenDisabled)
{
    for (const bool enabled : { true, false })
    {
        SCOPED_TRACE (enabled ? "enabled" : "disabled");
        CustomLookAndFeel_V1 lf;
        juce::Label label ({}, "HHHH");
        label.setBounds (0, 0, 120, 40);
        label.setColour (juce::Label::textColourId, juce::Colours::black);
        label.setColour (juce::Label::outlineColourId, juce::Colour (0xffff0000));
        label.setEnabled (enabled);

        const auto image = drawnLabel (lf, label);
        // Disabled labels are drawn at half opacity: 255 / 2 = 127.5, hence 128 with a tolerance
        // of one.
        const auto expectedAlpha = enabled ? 255 : 128;

        for (const auto& edge : { juce::Point<int> (0, 0), { 119, 20 }, { 60, 39 }, { 0, 39 } })
        {
            // The alpha is forced to opaque so that the hue is judged alone; the next line judges
            // the opacity.
            EXPECT_TRUE (isClose (image.getPixelAt (edge.x, edge.y).withAlpha ((juce::uint8) 255), juce::Colour (0xffff0000)));
            EXPECT_NEAR (image.getPixelAt (edge.x, edge.y).getAlpha(), expectedAlpha, 1);
        }

        EXPECT_TRUE (isBlank (image.getPixelAt (1, 1))) << "the outline is one pixel";

        // The searched area leaves out the outermost pixel on each side, because the outline there
        // would otherwise count as ink.
        const auto text = inkBounds (image, { 1, 1, 118, 38 });
        EXPECT_FALSE (text.isEmpty());
        EXPECT_LT (text.getX(), 20) << "left-justified after the border";
        // One pixel in from the left edge of the ink lies inside the first H's upright, clear of
        // its softened edge, so its alpha is that of the text colour.
        EXPECT_NEAR (image.getPixelAt (text.getX() + 1, text.getCentreY()).getAlpha(), expectedAlpha, 2);

        label.setColour (juce::Label::backgroundColourId, juce::Colour (0xff00ff00));
        // This point lies above the text and inside the outline, so only the background can colour
        // it.
        EXPECT_EQ (drawnLabel (lf, label).getPixelAt (100, 3).withAlpha ((juce::uint8) 255), juce::Colour (0xff00ff00));
    }
}

TEST (CustomLookAndFeel_V1, LabelTextStartsSevenPercentDown)
{
    CustomLookAndFeel_V1 lf;
    juce::Label label ({}, "HHHH");
    label.setColour (juce::Label::textColourId, juce::Colours::black);
    label.setJustificationType (juce::Justification::topLeft);
    label.setBorderSize ({ 0, 0, 0, 0 });
    label.setBounds (0, 0, 200, 100);

    // The text area starts at y = 7: the text lies where the same text drawn there lies.
    auto reference = blankImage (200, 100);
    {
        juce::Graphics g (reference);
        g.setColour (juce::Colours::black);
        g.setFont (lf.getLabelFont (label));
        // The area runs past the bottom of the image, which does no harm: with topLeft
        // justification only its top edge places the text.
        g.drawFittedText ("HHHH", { 0, 7, 200, 100 }, juce::Justification::topLeft, 1);
    }

    const auto text = inkBounds (drawnLabel (lf, label), { 1, 1, 198, 98 });
    EXPECT_FALSE (text.isEmpty());
    EXPECT_EQ (text, inkBounds (reference, { 1, 1, 198, 98 }));
}

TEST (CustomLookAndFeel_V1, ButtonTextUsesTheToggleColoursAndStaysInsideTheIndents)
{
    struct Case { bool toggled, enabled; juce::Colour expected; };
    const juce::Colour off (0xff0000ff), on (0xffff0000);
    const Case cases[] = { { false, true, off }, { true, true, on }, { false, false, off.withAlpha (0.5f) } };

    for (const auto& c : cases)
    {
        CustomLookAndFeel_V1 lf;
        // The text is far wider than the button, so it has to fill the room between the indents
        // and both limits are really put to the test.
        juce::TextButton button ("HHHHHHHHHHHHHHHHHH");
        button.setBounds (0, 0, 100, 30);
        button.setColour (juce::TextButton::textColourOffId, off);
        button.setColour (juce::TextButton::textColourOnId, on);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setEnabled (c.enabled);

        const auto image = drawnButtonText (lf, button);

        // Font 21, h6 = 13; corner 15: indents min(13, 2 + 15 / 2) = 9 on both sides.
        const auto text = inkBounds (image);
        EXPECT_GE (text.getX(), 9);
        // 91 is the width of 100 less the right indent of 9; getRight() is the column after the
        // last one with ink.
        EXPECT_LE (text.getRight(), 91);

        // Glyph edges are only partly covered and so too transparent to compare. The most opaque
        // pixel shows the text colour itself, including the halved alpha of a disabled button.
        juce::Colour solidest;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 100; ++x)
                if (image.getPixelAt (x, y).getAlpha() > solidest.getAlpha())
                    solidest = image.getPixelAt (x, y);

        EXPECT_TRUE (isClose (solidest, c.expected)) << solidest.toString();
    }

    // Connected on the left: that indent becomes 2 + 15 / 4 = 5.
    CustomLookAndFeel_V1 lf;
    juce::TextButton button ("HHHHHHHHHHHHHHHHHH");
    button.setBounds (0, 0, 100, 30);
    button.setConnectedEdges (juce::Button::ConnectedOnLeft);
    const auto text = inkBounds (drawnButtonText (lf, button));
    EXPECT_GE (text.getX(), 5);
    // The upper bound matters as much as the lower: ink starting before column 9 shows that the
    // connected side really has a smaller indent than in the loop above.
    EXPECT_LT (text.getX(), 9);
}
