/*
 * Checks the button's colours, fonts, geometry and automatic width by calling its own
 * look-and-feel directly and examining the pixels, so no window is needed. The helpers draw either
 * the text layer or the background layer into a blank image, and the tests measure the ink bounds
 * or read single pixels. Expected positions are worked out from the button's size, mostly 30
 * pixels high. State is set on the button before drawing, while mouse-over and pressed are passed
 * as drawing arguments, which lets a test tell which of the two sources the drawing follows.
 */
#include "kit/widgets/TextButtonWithIcon.h"
#include "KitDrawing.h"
#include "ui/MessageLoop.h"

#include <gtest/gtest.h>

using namespace kitdrawing;
using Button = TextButtonWithIcon;

namespace
{
/// A distinct opaque colour for each of the twelve state colour ids.
juce::Colour colourFor (int id)
{
    // n runs from 0 to 11, so red climbs from 0 to 220 and green falls from 250 to 30 without
    // leaving the byte range. For n = 5 the colour is (100, 150, 200). The step in red alone keeps
    // the colours apart.
    const auto n = id - Button::normalBackgroundColourId;
    return juce::Colour ((juce::uint8) (20 * n), (juce::uint8) (250 - 20 * n), (juce::uint8) (n % 2 == 0 ? 40 : 200));
}

void giveEveryStateItsOwnColour (Button& button)
{
    // Relies on the colour ids being consecutive from the normal background to the disabled
    // outline.
    for (int id = Button::normalBackgroundColourId; id <= Button::disabledOutlineColourId; ++id)
        button.setColour (id, colourFor (id));
}

void setFocusFlag (Button& button, bool focused)
{
    // The focus handlers are public in juce::Component but protected in juce::Button, so the call
    // goes through the base class. Calling them directly needs no window and no real keyboard
    // focus.
    auto& component = static_cast<juce::Component&> (button);

    if (focused)
        component.focusGained (juce::Component::focusChangedDirectly);
    else
        component.focusLost (juce::Component::focusChangedDirectly);
}

// Draws the text layer alone, arrow included, with no background beneath it, so any ink in the
// image comes from drawButtonText.
juce::Image drawnText (Button& button)
{
    auto image = blankImage (button.getWidth(), button.getHeight());
    juce::Graphics g (image);
    button.getLookAndFeelLocal().drawButtonText (g, button, false, false);
    return image;
}

juce::Image drawnBackground (Button& button, bool mouseOver, bool down)
{
    auto image = blankImage (button.getWidth(), button.getHeight());
    juce::Graphics g (image);
    // Hot pink is a decoy for the background colour argument: no test expects it, so a drawing
    // that used the argument instead of the state colours would show up.
    button.getLookAndFeelLocal().drawButtonBackground (g, button, juce::Colours::hotpink, mouseOver, down);
    return image;
}

/// The colour of the most opaque pixel: the text's own colour where a glyph covers a pixel fully.
juce::Colour solidestPixel (const juce::Image& image)
{
    // Starts as transparent black with alpha 0, which is also the result for an image without ink.
    // Among equally opaque pixels the first one found wins.
    juce::Colour result;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > result.getAlpha())
                result = image.getPixelAt (x, y);

    return result;
}

struct Listener final : public juce::Button::Listener
{
    void buttonClicked (juce::Button*) override     { ++clicks; }
    int clicks = 0;
};
} // namespace

TEST (TextButtonWithIcon, DefaultsComeFromItsOwnLookWithTheArrowShown)
{
    Button button;
    juce::LookAndFeel_V2 v2;

    // The button has to have installed its own look on itself; otherwise the component would
    // report the default or an inherited one.
    EXPECT_EQ (&button.getLookAndFeel(), &button.getLookAndFeelLocal());
    EXPECT_TRUE (button.getButtonText().isEmpty());
    EXPECT_TRUE (button.isArrowShown());
    EXPECT_FLOAT_EQ (button.getCornerFactor(), 0.5f);
    EXPECT_FLOAT_EQ (button.getFontFactor(), 0.6f);
    EXPECT_FALSE (button.isFocused());

    // The normal and focused entries expect the same V2 colours, so focus makes no visible
    // difference until a caller sets its own. The outlines are fully transparent by default.
    const std::pair<int, juce::Colour> expected[] = {
        { Button::normalBackgroundColourId,   v2.findColour (juce::TextButton::buttonColourId) },
        { Button::onBackgroundColourId,       v2.findColour (juce::TextButton::buttonOnColourId) },
        { Button::focusedBackgroundColourId,  v2.findColour (juce::TextButton::buttonColourId) },
        { Button::disabledBackgroundColourId, juce::Colour (0xffeeeeee) },
        { Button::normalTextColourId,         v2.findColour (juce::TextButton::textColourOffId) },
        { Button::onTextColourId,             v2.findColour (juce::TextButton::textColourOnId) },
        { Button::focusedTextColourId,        v2.findColour (juce::TextButton::textColourOffId) },
        { Button::disabledTextColourId,       juce::Colour (0xffdddddd) },
        { Button::normalOutlineColourId,      juce::Colour (0x00000000) },
        { Button::onOutlineColourId,          juce::Colour (0x00000000) },
        { Button::focusedOutlineColourId,     juce::Colour (0x00000000) },
        { Button::disabledOutlineColourId,    juce::Colour (0x00000000) },
    };

    for (const auto& [id, colour] : expected)
        EXPECT_EQ (button.findColour (id), colour) << std::hex << id;
}

TEST (TextButtonWithIcon, LongConstructorSetsTextListenerShapeAndStateColours)
{
    Listener listener;
    // Each colour argument has its own value so that a swapped pair is noticed. In order they are
    // the outline for all states, the text for all but disabled, then the normal, focused and on
    // backgrounds. Focused comes before on here, unlike in the State enum further down.
    Button button ("Go", &listener, 0.25f, false,
                   0xff000001, 0xff000002, 0xff000003, 0xff000004, 0xff000005, 0xff000006);

    EXPECT_EQ (button.getButtonText(), "Go");
    EXPECT_FLOAT_EQ (button.getCornerFactor(), 0.25f);
    EXPECT_FALSE (button.isArrowShown());

    for (int id = Button::normalOutlineColourId; id <= Button::disabledOutlineColourId; ++id)
        EXPECT_EQ (button.findColour (id), juce::Colour (0xff000001)) << std::hex << id;

    EXPECT_EQ (button.findColour (Button::normalTextColourId), juce::Colour (0xff000002));
    EXPECT_EQ (button.findColour (Button::onTextColourId), juce::Colour (0xff000002));
    EXPECT_EQ (button.findColour (Button::focusedTextColourId), juce::Colour (0xff000002));
    EXPECT_EQ (button.findColour (Button::disabledTextColourId), juce::Colour (0xffdddddd));
    EXPECT_EQ (button.findColour (Button::normalBackgroundColourId), juce::Colour (0xff000003));
    EXPECT_EQ (button.findColour (Button::focusedBackgroundColourId), juce::Colour (0xff000004));
    EXPECT_EQ (button.findColour (Button::onBackgroundColourId), juce::Colour (0xff000005));
    EXPECT_EQ (button.findColour (Button::disabledBackgroundColourId), juce::Colour (0xffeeeeee)) << "the last argument is not used";

    // triggerClick posts a message instead of calling the listener at once, so the message loop
    // has to run before the click is counted.
    button.triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return listener.clicks == 1; }));
}

TEST (TextButtonWithIcon, FontIsSixTenthsOfTheHeightButNeverBelow12)
{
    // The limit takes over below a height of 20: 15 * 0.6 = 9 becomes 12, 20 * 0.6 is exactly 12,
    // and 50 * 0.6 gives 30.
    const std::pair<int, float> cases[] = { { 30, 18.0f }, { 15, 12.0f }, { 10, 12.0f }, { 20, 12.0f }, { 50, 30.0f } };

    for (const auto& [height, expected] : cases)
    {
        Button button;
        button.setBounds (0, 0, 100, height);
        const auto font = button.getLookAndFeelLocal().getTextButtonFont (button, height);
        EXPECT_FLOAT_EQ (font.getHeight(), expected) << height;
        EXPECT_FALSE (font.isBold());
    }
}

TEST (TextButtonWithIcon, TypefaceIsUsedForPlainAsciiTextsOnly)
{
    auto serif = juce::Typeface::createSystemTypefaceFor (juce::Font ("DejaVu Serif", 16.0f, juce::Font::plain));

    // The system may answer a request for a missing font with another face, so the name is checked
    // too.
    if (serif == nullptr || serif->getName() != "DejaVu Serif")
        GTEST_SKIP() << "DejaVu Serif is not installed";

    Button button;
    button.setBounds (0, 0, 100, 30);
    button.setTypeface (serif);

    button.setButtonText ("Update");
    EXPECT_EQ (button.getLookAndFeelLocal().getTextButtonFont (button, 30).getTypefaceName(), "DejaVu Serif");

    // These bytes lie outside ASCII, so the button gives up the set typeface for the default
    // sans-serif. The height stays at 30 * 0.6 = 18.
    button.setButtonText (juce::String (juce::CharPointer_UTF8 ("\xe6\x9b\xb4\xe6\x96\xb0")));
    const auto font = button.getLookAndFeelLocal().getTextButtonFont (button, 30);
    EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_FLOAT_EQ (font.getHeight(), 18.0f);
}

TEST (TextButtonWithIcon, ArrowAndTextAreaAt30PixelsHigh)
{
    // e = 10, f = 15: the arrow (W - 10, 10), (W - 30, 10), (W - 20, 20); the text spans
    // x 15 to W - 30 with the arrow, 15 to W - 15 without.
    struct Case { bool arrow; int textRight; };

    for (const auto& c : { Case { true, 170 }, Case { false, 185 } })
    {
        SCOPED_TRACE (c.arrow ? "arrow" : "no arrow");
        // Sixteen wide letters at font height 18 are more than the area holds, which forces the
        // text to its full width and makes both edges measurable. Text and arrow are black on
        // nothing.
        Button button ("HHHHHHHHHHHHHHHH", nullptr, 0.5f, c.arrow,
                       0, 0xff000000, 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff);
        button.setBounds (0, 0, 200, 30);

        const auto image = drawnText (button);
        const auto text = inkBounds (image, { 0, 0, c.textRight, 30 });

        // Right of the text area there is the arrow or nothing.
        const auto beyond = inkBounds (image, { c.textRight, 0, 200 - c.textRight, 30 });
        // With W = 200 the arrow's corners are (190, 10), (170, 10) and (180, 20), so its ink
        // fills a box at (170, 10) of 20 by 10. Without the arrow the box must be empty.
        EXPECT_EQ (beyond, c.arrow ? juce::Rectangle<int> (170, 10, 20, 10) : juce::Rectangle<int>());

        // The long text is squeezed to fill the area; glyph side bearings leave a pixel or two.
        EXPECT_GE (text.getX(), 15);
        EXPECT_LE (text.getX(), 18);
        EXPECT_LE (text.getRight(), c.textRight);
        EXPECT_GE (text.getRight(), c.textRight - 4);

        if (! c.arrow)
            continue;

        // The sides close in by one pixel per row. In row 18 the arrow spans about 178.5 to 181.5,
        // so x = 180 is inside while 172 and 188 in the next list are not; in row 10 it still
        // covers 171 to 188.
        for (const auto& inside : { juce::Point<int> (180, 18), { 175, 12 }, { 188, 10 }, { 171, 10 } })
            EXPECT_TRUE (isClose (image.getPixelAt (inside.x, inside.y), juce::Colours::black)) << inside.toString();

        for (const auto& outside : { juce::Point<int> (180, 9), { 180, 21 }, { 172, 18 }, { 188, 18 }, { 191, 10 } })
            EXPECT_TRUE (isBlank (image.getPixelAt (outside.x, outside.y))) << outside.toString();
    }
}

TEST (TextButtonWithIcon, ShortTextIsCentredInItsArea)
{
    for (const bool arrow : { true, false })
    {
        Button button ("Go", nullptr, 0.5f, arrow, 0, 0xff000000, 0, 0, 0, 0);
        button.setBounds (0, 0, 200, 30);

        // The search stops at x = 170 in both cases to keep the arrow out of the measurement; a
        // text as short as this ends well before that.
        const auto text = inkBounds (drawnText (button), { 0, 0, 170, 30 });
        // 92.5 with the arrow and 100 without: the arrow's space moves the centre to the left.
        const auto expectedCentre = arrow ? (15 + 170) / 2.0 : (15 + 185) / 2.0;
        EXPECT_NEAR (text.toDouble().getCentreX(), expectedCentre, 1.5) << arrow;
    }
}

TEST (TextButtonWithIcon, StateColoursIgnoreTheMouseAndFollowDisabledPressedToggledFocused)
{
    // The order matters: the values are added to the first id of each colour group, so they have
    // to follow the order of the ids.
    enum State { normal, on, focused, disabled };

    struct Case
    {
        const char* what;
        // The first three are set on the button itself; the last two are only passed to the
        // drawing call, so the button's own down state stays false.
        bool enabled, hasFocus, toggled, downArgument, overArgument;
        State background, text;
    };

    // The text follows the button's own down state, never the argument.
    const Case cases[] = {
        { "normal",                  true,  false, false, false, false, normal,   normal },
        { "hovered",                 true,  false, false, false, true,  normal,   normal },
        { "focused",                 true,  true,  false, false, false, focused,  focused },
        { "focused and hovered",     true,  true,  false, false, true,  focused,  focused },
        { "focused, pressed",        true,  true,  false, true,  true,  on,       focused },
        { "toggled on",              true,  false, true,  false, false, on,       on },
        { "focused and toggled on",  true,  true,  true,  false, false, on,       on },
        { "disabled",                false, true,  true,  true,  true,  disabled, disabled },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Button button;
        button.setButtonText ("HHHHH");
        button.setBounds (0, 0, 120, 30);
        giveEveryStateItsOwnColour (button);
        button.setEnabled (c.enabled);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        // Sets the flag even on a disabled button, which the last case needs to show that disabled
        // wins over focus and toggle.
        setFocusFlag (button, c.hasFocus);

        // The arguments are over, then down, the reverse of their order in Case.
        const auto background = drawnBackground (button, c.overArgument, c.downArgument);
        // For "focused, pressed" the background is on, so the offset is 1, while the text below
        // stays focused with offset 2.
        const auto expectedBackground = colourFor (Button::normalBackgroundColourId + c.background);
        const auto expectedOutline = colourFor (Button::normalOutlineColourId + c.background);

        EXPECT_EQ (background.getPixelAt (60, 15), expectedBackground);
        // The top row is only half covered by the outline, so alpha is set to full before
        // comparing the colour; the tolerance takes up the rounding of half-transparent pixels.
        EXPECT_TRUE (isClose (background.getPixelAt (60, 0).withAlpha ((juce::uint8) 255), expectedOutline))
            << background.getPixelAt (60, 0).toString();
        EXPECT_NEAR (background.getPixelAt (60, 0).getAlpha(), 128, 3) << "half the outline lies outside the fill";

        // The letter stems cover some pixels completely, so the colour can be compared exactly
        // despite smoothed edges.
        const auto text = solidestPixel (drawnText (button));
        EXPECT_EQ (text, colourFor (Button::normalTextColourId + c.text)) << text.toString();
    }
}

TEST (TextButtonWithIcon, FocusFlagFollowsFocusGainedAndLost)
{
    Button button;
    setFocusFlag (button, true);
    EXPECT_TRUE (button.isFocused());
    setFocusFlag (button, false);
    EXPECT_FALSE (button.isFocused());
}

TEST (TextButtonWithIcon, BackgroundIsAPillInsetByOnePixel)
{
    Button button;
    button.setBounds (0, 0, 100, 30);
    // The default outline is transparent, so the ink measured below is the fill alone.
    button.setColour (Button::normalBackgroundColourId, juce::Colours::black);
    const auto image = drawnBackground (button, false, false);

    // One pixel off each side leaves 100 - 2 = 98 by 30 - 2 = 28, and the default corner factor
    // gives a radius of 28 * 0.5 = 14.
    EXPECT_EQ (inkBounds (image, image.getBounds(), 0), juce::Rectangle<int> (1, 1, 98, 28));
    EXPECT_TRUE (isBlank (image.getPixelAt (2, 2))) << "corner radius 14";
    // The round ends only just touch columns 1 and 98, so those pixels may be slightly less than
    // opaque; the straight edges at x = 50 must be solid.
    EXPECT_GT (image.getPixelAt (1, 15).getAlpha(), 200);
    EXPECT_GT (image.getPixelAt (98, 15).getAlpha(), 200);
    EXPECT_EQ (image.getPixelAt (50, 1), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (50, 28), juce::Colours::black);
}

TEST (TextButtonWithIcon, AutomaticWidthFollowsTheTextWithinTheRange)
{
    Button button;
    button.setBounds (3, 4, 77, 30);

    button.setTextWithAutoWidth ("Go");
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (3, 4, 77, 30)) << "no minimum: no automatic width";
    EXPECT_EQ (button.getButtonText(), "Go");

    // A minimum of 40 turns the automatic width on; 150 is the maximum.
    button.setAutoWidthRange (40, 150);
    // The text is already "Go", so the width is not recalculated, even though the new range would
    // give 40.
    button.setTextWithAutoWidth ("Go");
    EXPECT_EQ (button.getWidth(), 77) << "the same text changes nothing";

    const juce::String medium ("Select a file");
    // 18 is the button's own font height, 30 * 0.6. The two checks below make sure this text falls
    // inside the range, so its width is tested without either limit taking part.
    const auto mediumWidth = juce::Font (18.0f).getStringWidth (medium);
    ASSERT_GT (mediumWidth, 40);
    ASSERT_LT (mediumWidth, 150);

    // One text inside the range, one cut to the maximum and one raised to the minimum. "Go" now
    // gives 40 because the text before it was different.
    const std::pair<juce::String, int> cases[] = {
        { medium, mediumWidth }, { "A much longer text than the button may take", 150 }, { "Go", 40 },
    };

    for (const auto& [text, width] : cases)
    {
        button.setTextWithAutoWidth (text);
        // Only the width may change; position and height stay as set at the start.
        EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (3, 4, width, 30)) << text;
        EXPECT_EQ (button.getButtonText(), text);
    }
}
