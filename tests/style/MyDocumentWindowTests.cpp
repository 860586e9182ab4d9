/*
 * Checks the title bar of MyDocumentWindow: its pixels, the bounds of its buttons and the button
 * images. The title bar tests take a window that stays off the desktop, let its own look draw the
 * bar into an image through drawTitleBar, and measure what was drawn with inkBounds. The placement
 * test hands plain text buttons to the look and compares their bounds with a table. The button
 * tests let the look create the buttons and paint them in each state. The images drawn into are
 * software images, so the pixels do not depend on a native image type.
 */
#include "style/MyDocumentWindow.h"
#include "kit/KitDrawing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace
{
using SelfLookAndFeel = MyDocumentWindow::SelfLookAndFeel;

// The bar's flat fill. isTitleInk counts whatever differs from exactly this colour, so a gradient
// or a border line would be measured as part of the title.
const juce::Colour barColour (0xff333333);

/// Pixels of a title bar drawn by the window's own look into an image of the bar's size
/// (at least 1 x 1, so that a bar without area can be drawn too).
juce::Image drawTitleBar (MyDocumentWindow& window, int w, int h, int titleSpaceX, int titleSpaceW,
                          const juce::Image* icon = nullptr, bool titleOnLeft = false)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // The cast to a reference throws if the window carries another look, so the test fails here
    // instead of measuring the wrong drawing.
    auto& lf = dynamic_cast<SelfLookAndFeel&> (window.getLookAndFeel());
    lf.drawDocumentWindowTitleBar (window, g, w, h, titleSpaceX, titleSpaceW, icon, titleOnLeft);
    return image;
}

/// Bounds of the pixels that satisfy `isInk`; empty when none does.
template <typename Predicate>
juce::Rectangle<int> inkBounds (const juce::Image& image, Predicate isInk)
{
    // Stays without a value until the first matching pixel, which then becomes the box itself.
    std::optional<juce::Rectangle<int>> box;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (isInk (image.getPixelAt (x, y)))
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                // Each pixel counts as a 1 x 1 rectangle, so right and bottom are exclusive: ink
                // at (3, 5) and (7, 6) gives x 3, y 5, width 5 and height 2.
                box = box.has_value() ? box->getUnion (pixel) : pixel;
            }

    return box.value_or (juce::Rectangle<int>());
}

// Transparent pixels count as ink too, so this fits only images that the bar covers completely.
bool isTitleInk (juce::Colour c)    { return c != barColour; }
// Accepts the solid core of white glyphs but not their half-covered edges, which mix with the dark
// bar to about 0x99.
bool isWhitish (juce::Colour c)     { return c.getRed() >= 0xf0 && c.getGreen() >= 0xf0 && c.getBlue() >= 0xf0; }

/// A window that stays off the desktop, so it is never the active window.
struct OffDesktopWindow
{
    explicit OffDesktopWindow (const juce::String& title,
                               int buttons = juce::DocumentWindow::allButtons)
        : window (title, buttons, false) {}

    MyDocumentWindow window;
};
} // namespace

//==============================================================================
TEST (MyDocumentWindowFrame, InstallsItsLookAndTransparentBackground)
{
    OffDesktopWindow w ("Frame");
    auto& window = w.window;
    // The button positions checked below are derived from the title bar's area, so the window
    // needs a size first.
    window.setBounds (0, 0, 300, 200);

    EXPECT_NE (dynamic_cast<SelfLookAndFeel*> (&window.getLookAndFeel()), nullptr);
    // JUCE makes the background opaque where the desktop cannot show semi-transparent windows.
    const bool canBeTransparent = juce::Desktop::canUseSemiTransparentWindows();
    EXPECT_EQ (window.getBackgroundColour(), canBeTransparent ? juce::Colours::transparentBlack : juce::Colours::black);
    EXPECT_EQ (window.isOpaque(), ! canBeTransparent);

    // The buttons were rebuilt by the window's own look and placed by it.
    auto* close = dynamic_cast<juce::ImageButton*> (window.getCloseButton());
    ASSERT_NE (close, nullptr);
    EXPECT_TRUE (close->getNormalImage().isValid());

    const auto bar = window.getTitleBarArea();
    EXPECT_EQ (bar.getHeight(), 26);
    // The close cell starts 28 pixels before the bar's right end and its button is inset by 3,
    // hence 25. The maximise cell starts another 28 further left, at 56, which leaves a gap of 5
    // between the two cells, and the minimise cell adjoins it at 56 + 23 = 79.
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (bar.getRight() - 25, bar.getY() + 3, 16, 18));
    EXPECT_EQ (window.getMaximiseButton()->getBounds(), juce::Rectangle<int> (bar.getRight() - 56, bar.getY(), 23, 26));
    EXPECT_EQ (window.getMinimiseButton()->getBounds(), juce::Rectangle<int> (bar.getRight() - 79, bar.getY(), 23, 26));
}

TEST (MyDocumentWindowFrame, OnlyTheRequestedButtonsExist)
{
    OffDesktopWindow w ("Close only", juce::DocumentWindow::closeButton);
    EXPECT_NE (w.window.getCloseButton(), nullptr);
    EXPECT_EQ (w.window.getMinimiseButton(), nullptr);
    EXPECT_EQ (w.window.getMaximiseButton(), nullptr);
}

//==============================================================================
TEST (MyDocumentWindowTitleBar, FlatDarkBarWithTheTitleCentredInWhite)
{
    OffDesktopWindow w ("Hello");
    const auto image = drawTitleBar (w.window, 300, 26, 30, 200);

    // The corners and the middle of the first and last rows. The title is only about half as high
    // as the bar, so it does not reach these rows even at x = 150.
    for (auto [x, y] : { std::pair { 0, 0 }, { 299, 0 }, { 0, 25 }, { 299, 25 }, { 150, 0 }, { 150, 25 } })
        EXPECT_EQ (image.getPixelAt (x, y), barColour) << x << "," << y;

    const auto ink = inkBounds (image, isTitleInk);
    ASSERT_FALSE (ink.isEmpty());
    // The title space runs from 30 to 230 and has its middle at 130, so a title centred in that
    // space instead of the bar would miss this by 20 pixels.
    EXPECT_NEAR (ink.getCentreX(), 150, 3) << "centred over the whole bar";
    EXPECT_NEAR (ink.getCentreY(), 13, 3);
    EXPECT_LE (ink.getHeight(), 14) << "font height is half the bar";
    EXPECT_FALSE (inkBounds (image, isWhitish).isEmpty()) << "title is opaque white";
}

TEST (MyDocumentWindowTitleBar, TitleOnTheLeftStartsAtTheTitleSpace)
{
    OffDesktopWindow w ("Hello");
    const auto ink = inkBounds (drawTitleBar (w.window, 300, 26, 40, 200, nullptr, true), isTitleInk);
    // The tolerance covers the small blank margin beside the first glyph. A centred title would
    // lie around x = 150.
    EXPECT_NEAR (ink.getX(), 40, 2);
}

TEST (MyDocumentWindowTitleBar, CentredTitleNeverStartsLeftOfTheTitleSpace)
{
    // Centred over the bar it would start at (300 - width) / 2, left of x = 200.
    OffDesktopWindow w ("Hello");
    const auto ink = inkBounds (drawTitleBar (w.window, 300, 26, 200, 90), isTitleInk);
    EXPECT_GE (ink.getX(), 200);
    // The upper limit shows that the title is moved just to the start of the space and no further;
    // the few pixels are the blank margin of the "H".
    EXPECT_LT (ink.getX(), 204);
}

TEST (MyDocumentWindowTitleBar, LongTitleIsCutToTheSpaceWithAnEllipsis)
{
    // Sixty wide letters are far longer than the 160 pixels of space, whatever font is in use.
    OffDesktopWindow w (juce::String::repeatedString ("W", 60));
    const int spaceX = 40, spaceW = 160;
    const auto image = drawTitleBar (w.window, 300, 26, spaceX, spaceW);

    const auto ink = inkBounds (image, isTitleInk);
    EXPECT_GE (ink.getX(), spaceX);
    EXPECT_LE (ink.getRight(), spaceX + spaceW);
    // Whole glyphs are left out when the text is cut, so a gap of up to about one letter may
    // remain at the end.
    EXPECT_GE (ink.getRight(), spaceX + spaceW - 14) << "the text runs up to the end of the space";

    // The last glyphs are the ellipsis' dots, which sit low on the line; a clipped W would reach the top.
    const auto tail = inkBounds (image.getClippedImage (ink.withLeft (ink.getRight() - 4)), isTitleInk);
    // The tail's y counts from the top of the clipped image, which is the top of the ink, so
    // adding ink.getY() turns it back into a row of the bar.
    EXPECT_GT (tail.getY() + ink.getY(), ink.getCentreY());
}

TEST (MyDocumentWindowTitleBar, BarWithoutAreaDrawsNothing)
{
    OffDesktopWindow w ("Hello");

    for (auto [width, height] : { std::pair { 0, 26 }, { 300, 0 }, { 0, 0 } })
    {
        const auto image = drawTitleBar (w.window, width, height, 0, 100);
        // The image starts out transparent, so a pixel with any alpha must have been drawn by the
        // look.
        EXPECT_TRUE (inkBounds (image, [] (juce::Colour c) { return c.getAlpha() != 0; }).isEmpty())
            << width << " x " << height;
    }
}

TEST (MyDocumentWindowTitleBar, InactiveIconAtSixtyPercentBesideOpaqueTitle)
{
    struct Case { int iconW, iconH, drawnW; };

    // Bar height 26: icon height 13, icon cell width iconW * 13 / iconH + 4, image centred in it.
    for (auto c : { Case { 20, 20, 13 }, Case { 40, 20, 26 } })
    {
        OffDesktopWindow w ("Hello");
        // The 60 percent expected below hold for an inactive window, so the case stops here if the
        // window were active.
        ASSERT_FALSE (w.window.isActiveWindow());

        juce::Image icon (juce::Image::ARGB, c.iconW, c.iconH, false, juce::SoftwareImageType());
        // The icon is created without being cleared, so this fill must cover all of it.
        icon.clear (icon.getBounds(), juce::Colours::red);

        const auto image = drawTitleBar (w.window, 300, 26, 30, 200, &icon);
        // Red at 60 percent over the bar gives a red of about 173 and a green of about 20. The bar
        // and the white title have equal channels, so neither is taken for the icon.
        const auto iconBox = inkBounds (image, [] (juce::Colour p) { return p.getRed() > p.getGreen() + 40; });

        EXPECT_EQ (iconBox.getY(), 6) << "vertically centred: (26 - 13) / 2";
        EXPECT_EQ (iconBox.getHeight(), 13);
        EXPECT_NEAR (iconBox.getWidth(), c.drawnW, 1);

        const auto expected = barColour.overlaidWith (juce::Colours::red.withAlpha (0.6f));
        const auto drawn = image.getPixelAt (iconBox.getCentreX(), iconBox.getCentreY());
        EXPECT_TRUE (kitdrawing::isClose (drawn, expected, 2)) << drawn.toDisplayString (true) << " vs " << expected.toDisplayString (true);

        // The clipped image begins at the icon's right edge, so x counts from there. The cell is 4
        // wider than the icon, which leaves 2 pixels on each side, and the limit of 4 adds room
        // for the glyph's own margin.
        const auto text = inkBounds (image.getClippedImage (image.getBounds().withLeft (iconBox.getRight())), isWhitish);
        ASSERT_FALSE (text.isEmpty()) << "title stays opaque white";
        EXPECT_LE (text.getX(), 4) << "the title follows the icon's cell";
    }
}

TEST (MyDocumentWindowTitleBar, IconWithoutPixelsCountsAsNoIcon)
{
    OffDesktopWindow w ("Hello");
    // The pointer passed for this image is not null, but the image has no width or height. The
    // cell width divides by the icon's height, so checking the pointer alone would not be enough.
    const juce::Image empty;
    const auto withEmpty = drawTitleBar (w.window, 300, 26, 30, 200, &empty);
    const auto without = drawTitleBar (w.window, 300, 26, 30, 200, nullptr);

    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 300; ++x)
            ASSERT_EQ (withEmpty.getPixelAt (x, y), without.getPixelAt (x, y)) << x << "," << y;
}

//==============================================================================
namespace
{
// The expected bounds of a button are read only if its has... flag is set, so rows leave the
// others empty. Bounds are in the same coordinates as the bar, including its offset.
struct Placement
{
    const char* name;
    bool onLeft, hasMinimise, hasMaximise, hasClose;
    juce::Rectangle<int> bar, minimise, maximise, close;
};

// GoogleTest finds this function through the namespace of Placement and prints the case's name in
// its messages instead of the raw bytes.
void PrintTo (const Placement& c, std::ostream* os) { *os << "\"" << c.name << "\""; }

// On the right the buttons run minimise, maximise, close towards the end of the bar. On the left
// the close cell starts 4 pixels in and the others follow without a gap: with the bar at x = 10
// and cells of 23 the cells start at 14, 37 and 60. Minimise stays before maximise on both sides,
// and a missing button's cell is closed up.
class ButtonPlacementTest : public testing::TestWithParam<Placement> {};
} // namespace

TEST_P (ButtonPlacementTest, PlacesTheButtonsInTheirCells)
{
    const auto& p = GetParam();
    OffDesktopWindow w ("Placement");
    SelfLookAndFeel lf;
    juce::TextButton minimise, maximise, close;
    // Bounds that no row expects. A button that was not handed to the look must still have them
    // afterwards.
    const juce::Rectangle<int> untouched (-1, -1, 1, 1);

    for (auto* b : { &minimise, &maximise, &close })
        b->setBounds (untouched);

    lf.positionDocumentWindowButtons (w.window, p.bar.getX(), p.bar.getY(), p.bar.getWidth(), p.bar.getHeight(),
                                      p.hasMinimise ? &minimise : nullptr, p.hasMaximise ? &maximise : nullptr,
                                      p.hasClose ? &close : nullptr, p.onLeft);

    EXPECT_EQ (minimise.getBounds(), p.hasMinimise ? p.minimise : untouched);
    EXPECT_EQ (maximise.getBounds(), p.hasMaximise ? p.maximise : untouched);
    EXPECT_EQ (close.getBounds(), p.hasClose ? p.close : untouched);
}

// Bar height 26: cells 23 wide; the close cell 28 from the right end, its button 16 x 18 at +3, +3.
// Bar height 32: cells 28 wide; the close cell 35 from the right end, its button 19 x 22 at +4, +4.
INSTANTIATE_TEST_SUITE_P (Cases, ButtonPlacementTest,
    testing::Values (
        Placement { "RightAll", false, true, true, true, { 10, 5, 300, 26 },
                    { 231, 5, 23, 26 }, { 254, 5, 23, 26 }, { 285, 8, 16, 18 } },
        Placement { "LeftAll", true, true, true, true, { 10, 5, 300, 26 },
                    { 37, 5, 23, 26 }, { 60, 5, 23, 26 }, { 17, 8, 16, 18 } },
        Placement { "RightNoClose", false, true, true, false, { 0, 0, 300, 26 },
                    { 249, 0, 23, 26 }, { 272, 0, 23, 26 }, {} },
        Placement { "RightNoMaximise", false, true, false, true, { 0, 0, 300, 26 },
                    { 244, 0, 23, 26 }, {}, { 275, 3, 16, 18 } },
        Placement { "LeftNoMinimise", true, false, true, true, { 0, 0, 300, 26 },
                    {}, { 27, 0, 23, 26 }, { 7, 3, 16, 18 } },
        Placement { "RightTall", false, true, true, true, { 0, 0, 400, 32 },
                    { 302, 0, 28, 32 }, { 330, 0, 28, 32 }, { 369, 4, 19, 22 } }),
    [] (const auto& p) { return std::string (p.param.name); });

//==============================================================================
namespace
{
// The dark cross is the resting state, the light one is for a close button that is hovered or
// pressed.
const juce::Colour darkCross (0xff818181);
const juce::Colour lightCross (0xffb6b6b6);

/// Centre pixel of a button painted 32 x 32 in the given state.
juce::Colour paintedCentre (juce::Button& button, juce::Button::ButtonState state)
{
    // The state is set directly, so no mouse is needed. The pixel read at (16, 16) lies in the
    // middle, where the arms of the cross meet.
    button.setBounds (0, 0, 32, 32);
    button.setState (state);
    juce::Image image (juce::Image::ARGB, 32, 32, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    button.paintEntireComponent (g, true);
    return image.getPixelAt (16, 16);
}
} // namespace

TEST (MyDocumentWindowButtons, CrossImagesAreBuiltIn)
{
    SelfLookAndFeel lf;
    // The look returns a raw pointer that the caller owns, so it goes straight into a unique_ptr.
    std::unique_ptr<juce::Button> close (lf.createDocumentWindowButton (juce::DocumentWindow::closeButton));
    auto* imageButton = dynamic_cast<juce::ImageButton*> (close.get());
    ASSERT_NE (imageButton, nullptr);

    for (auto [image, colour] : { std::pair { imageButton->getNormalImage(), darkCross },
                                  std::pair { imageButton->getOverImage(), lightCross } })
    {
        ASSERT_EQ (image.getWidth(), 64);
        ASSERT_EQ (image.getHeight(), 64);
        EXPECT_TRUE (image.hasAlphaChannel());

        // The corners and two points near the middle of the top and left edges, all outside the
        // arms of the cross.
        for (auto [x, y] : { std::pair { 0, 0 }, { 63, 0 }, { 0, 63 }, { 63, 63 }, { 32, 1 }, { 1, 32 } })
            EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << "transparent at " << x << "," << y;

        // The centre and one point on each arm, mirrored within the 64 pixels: 63 - 10 = 53.
        for (auto [x, y] : { std::pair { 32, 32 }, { 10, 10 }, { 53, 10 }, { 10, 53 }, { 53, 53 } })
            EXPECT_EQ (image.getPixelAt (x, y), colour) << "cross at " << x << "," << y;
    }
}

TEST (MyDocumentWindowButtons, StatesShowTheirCross)
{
    struct Case { int type; juce::Colour normal, over, down; };
    // Only the close button changes its colour. The other two keep the dark cross in all three
    // states.
    const Case cases[] = {
        { juce::DocumentWindow::closeButton,    darkCross, lightCross, lightCross },
        { juce::DocumentWindow::minimiseButton, darkCross, darkCross,  darkCross },
        { juce::DocumentWindow::maximiseButton, darkCross, darkCross,  darkCross },
    };

    SelfLookAndFeel lf;

    for (const auto& c : cases)
    {
        std::unique_ptr<juce::Button> button (lf.createDocumentWindowButton (c.type));
        ASSERT_NE (button, nullptr) << "type " << c.type;
        EXPECT_TRUE (button->getName().isEmpty());
        EXPECT_TRUE (button->hitTest (0, 0)) << "the whole area reacts, the cross's transparent corner too";

        // Scaling the 64 pixel image down to the button may round a channel, hence the tolerance
        // of 1.
        EXPECT_TRUE (kitdrawing::isClose (paintedCentre (*button, juce::Button::buttonNormal), c.normal, 1)) << "type " << c.type;
        EXPECT_TRUE (kitdrawing::isClose (paintedCentre (*button, juce::Button::buttonOver), c.over, 1)) << "type " << c.type;
        EXPECT_TRUE (kitdrawing::isClose (paintedCentre (*button, juce::Button::buttonDown), c.down, 1)) << "type " << c.type;
    }
}

TEST (MyDocumentWindowButtons, UnknownTypesGetNoButton)
{
    SelfLookAndFeel lf;

    // The valid types are the single bits 1, 2 and 4. Here 0 is no bit, 3 and 7 are combinations,
    // and 8 is a bit beyond them.
    for (int type : { 0, 3, 7, 8 })
        EXPECT_EQ (std::unique_ptr<juce::Button> (lf.createDocumentWindowButton (type)), nullptr) << type;
}
