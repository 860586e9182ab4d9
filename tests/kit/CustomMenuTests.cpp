/*
 * Pins down, pixel by pixel, how a popup menu's own look draws its background, separators,
 * highlight, texts, ticks, arrows and shortcuts. Most tests build a look with a corner radius,
 * describe one entry with the Item builder, and let drawItem render it on a transparent image, so
 * whatever has ink was drawn by the look. Expected positions and opacities are then probed
 * directly or compared with a reference drawing. Where text is measured, the font height is set on
 * the look before drawing, since the result depends on it.
 */
#include "kit/KitDrawing.h"
#include "kit/widgets/CustomMenu.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace kitdrawing;

namespace
{
using LookAndFeelLocal = CustomMenu::LookAndFeelLocal;

const juce::Colour menuBlue (0xff328bfd);

/// One item's drawing arguments, built fluently: Item (area).withText ("Open").inactive().
struct Item
{
    explicit Item (juce::Rectangle<int> itemArea) : area (itemArea) {}

    // Each of these builder methods changes a copy and returns it, so an Item held in a case table
    // or a variable can be drawn both as it is and in a variant.
    Item asSeparator() const                        { auto c = *this; c.separator = true; return c; }
    Item inactive() const                           { auto c = *this; c.active = false; return c; }
    Item highlightedItem() const                    { auto c = *this; c.highlighted = true; return c; }
    Item tickedItem() const                         { auto c = *this; c.ticked = true; return c; }
    Item withSubMenu() const                        { auto c = *this; c.subMenu = true; return c; }
    Item withText (const juce::String& t) const     { auto c = *this; c.text = t; return c; }
    Item withShortcut (const juce::String& t) const { auto c = *this; c.shortcut = t; return c; }

    juce::Rectangle<int> area;
    bool separator = false, active = true, highlighted = false, ticked = false, subMenu = false;
    juce::String text, shortcut;
};

// The area is passed separately from the image size, so a test can leave room around the item and
// catch drawing outside it. The two null pointers mean no icon and no text colour of the item's
// own.
juce::Image drawItem (LookAndFeelLocal& lf, const Item& item, int width, int height)
{
    auto image = blankImage (width, height);
    juce::Graphics g (image);
    lf.drawPopupMenuItem (g, item.area, item.separator, item.active, item.highlighted, item.ticked,
                          item.subMenu, item.text, item.shortcut, nullptr, nullptr);
    return image;
}

// The alpha is 0xfe, one step short of opaque, which the background test checks for separately.
const juce::Colour menuBackground (0xfeffffff);
// The match is exact, without the tolerance of isClose, so a highlight drawn with any transparency
// does not count as blue.
bool isBlue (const juce::Colour& c)         { return c == menuBlue; }

// The most opaque pixel stands for the opacity something was drawn with, whatever its shape and
// however soft its edges.
juce::uint8 maxAlpha (const juce::Image& image)
{
    juce::uint8 result = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            result = juce::jmax (result, image.getPixelAt (x, y).getAlpha());

    return result;
}

/// Horizontal extent of every pixel that has any ink, in pixels; 0 for a blank image.
int inkWidth (const juce::Image& image)
{
    // The limits start crossed over, so an image without ink leaves right below left and yields 0.
    // Ink in columns 3 to 7 yields 7 - 3 + 1 = 5. Alphas up to 40 are ignored as faint glyph
    // edges.
    int left = image.getWidth(), right = -1;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 40)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
            }

    return right < left ? 0 : right - left + 1;
}

} // namespace

TEST (CustomMenu, CarriesItsOwnLookWithTheMenuColoursAndFontHeight)
{
    CustomMenu menu (0);
    auto& lf = menu.getLookAndFeelLocal();

    EXPECT_EQ (lf.findColour (juce::PopupMenu::highlightedBackgroundColourId), menuBlue);
    EXPECT_EQ (lf.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xfeffffff));
    EXPECT_EQ (lf.getCornerRadius(), 0);
    EXPECT_FLOAT_EQ (lf.getPopupMenuFont().getHeight(), 12.0f);

    menu.addItem (1, "English");
    // The reference to the look was taken earlier and is used again below: clearing the items must
    // leave the look in place and its font height adjustable.
    menu.clear();
    menu.setFontHeight (16);
    EXPECT_FLOAT_EQ (lf.getPopupMenuFont().getHeight(), 16.0f);
    EXPECT_FALSE (lf.getPopupMenuFont().isBold());

    // JUCE's menu windows draw through the option-taking variants; they must reach this look.
    juce::PopupMenu::Item item ("English");
    item.itemID = 1;
    auto image = blankImage (40, 20);
    {
        // The background goes first because the item is painted over it. The highlight starts at
        // column 2, so column 1 still shows the background while column 2 shows the blue.
        juce::Graphics g (image);
        lf.drawPopupMenuBackgroundWithOptions (g, 40, 20, juce::PopupMenu::Options());
        lf.drawPopupMenuItemWithOptions (g, { 0, 0, 40, 20 }, true, item, juce::PopupMenu::Options());
    }
    EXPECT_TRUE (isClose (image.getPixelAt (1, 10), menuBackground)) << image.getPixelAt (1, 10).toString();
    EXPECT_TRUE (isBlue (image.getPixelAt (2, 0)));
}

TEST (CustomMenu, BackgroundFillsTheMenuWithRoundedCornersOnlyWhenARadiusIsGiven)
{
    for (const auto radius : { 0, 6 })
    {
        SCOPED_TRACE (radius);
        LookAndFeelLocal lf (radius);
        auto image = blankImage (60, 40);
        {
            juce::Graphics g (image);
            lf.drawPopupMenuBackground (g, 60, 40);
        }

        const auto centre = image.getPixelAt (30, 20);
        EXPECT_TRUE (isClose (centre, menuBackground)) << centre.toString();
        EXPECT_LT (centre.getAlpha(), 0xff) << "the background is not quite opaque";

        for (const auto& corner : { juce::Point<int> (0, 0), { 59, 0 }, { 0, 39 }, { 59, 39 } })
        {
            const auto pixel = image.getPixelAt (corner.x, corner.y);

            // With radius 6 the corner pixel lies outside the arc and stays transparent; with
            // radius 0 the fill reaches it.
            EXPECT_TRUE (radius == 0 ? isClose (pixel, menuBackground) : isBlank (pixel))
                << corner.toString() << " " << pixel.toString();
        }
    }
}

TEST (CustomMenu, SeparatorDrawsADarkAndALightLineInsetByTheRadius)
{
    for (const auto radius : { 0, 3 })
    {
        SCOPED_TRACE (radius);
        LookAndFeelLocal lf (radius);
        // The item covers rows 10 to 19 of a 30-pixel image, so its two middle rows are 14 and 15.
        // With radius 3 the lines run from column 3 to column 16, and every other pixel must stay
        // blank.
        const auto image = drawItem (lf, Item ({ 0, 10, 20, 10 }).asSeparator(), 20, 30);

        for (int y = 0; y < 30; ++y)
        {
            for (int x = 0; x < 20; ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                const bool inside = x >= radius && x < 20 - radius;

                if (inside && y == 14)
                {
                    EXPECT_EQ (pixel.getAlpha(), 0x33) << x << "," << y;
                    EXPECT_EQ (pixel.getBrightness(), 0.0f) << x << "," << y;
                }
                else if (inside && y == 15)
                {
                    EXPECT_EQ (pixel.getAlpha(), 0x66) << x << "," << y;
                    // The light line is tested with a lower bound, not equality, because
                    // premultiplied storage rounds colours at partial alpha.
                    EXPECT_GT (pixel.getBrightness(), 0.98f) << x << "," << y;
                }
                else
                {
                    EXPECT_TRUE (isBlank (pixel)) << x << "," << y;
                }
            }
        }
    }

    // Items too small for two lines stay inside their area.
    LookAndFeelLocal lf (0);
    // An item one pixel high has room for a single row, so ink is expected at row 5 and nowhere
    // else.
    const auto tiny = drawItem (lf, Item ({ 0, 5, 10, 1 }).asSeparator(), 10, 10);

    for (int y = 0; y < 10; ++y)
        EXPECT_EQ (tiny.getPixelAt (4, y).getAlpha() != 0, y == 5) << y;
}

TEST (CustomMenu, HighlightSpansTheFullItemHeightInset2PixelsAndIsNeverDimmed)
{
    // An inactive item must give the same exact blue as an active one; only its contents are
    // dimmed.
    for (const auto active : { true, false })
    {
        SCOPED_TRACE (active ? "active" : "inactive");
        LookAndFeelLocal lf (0);
        auto item = Item ({ 0, 4, 40, 20 }).highlightedItem();
        const auto image = drawItem (lf, active ? item : item.inactive(), 40, 28);

        for (int y = 0; y < 28; ++y)
        {
            // The item covers rows 4 to 23. Across the width of 40, columns 2 and 37 are the first
            // and last of the highlight, and their outer neighbours 1 and 38 must be blank.
            const bool inItem = y >= 4 && y < 24;
            EXPECT_TRUE (isBlank (image.getPixelAt (1, y))) << y;
            EXPECT_TRUE (isBlank (image.getPixelAt (38, y))) << y;
            EXPECT_EQ (isBlue (image.getPixelAt (2, y)), inItem) << y;
            EXPECT_EQ (isBlue (image.getPixelAt (37, y)), inItem) << y;
            EXPECT_EQ (isBlue (image.getPixelAt (20, y)), inItem) << y;
        }
    }
}

TEST (CustomMenu, InactiveItemsDrawTextTickAndArrowAt30PercentOpacity)
{
    struct Case { const char* what; Item item; };
    // Each item draws just one kind of content and no highlight, so the highest alpha in its image
    // belongs to that content.
    const Case cases[] = {
        { "text",  Item ({ 0, 0, 200, 24 }).withText ("HHHH") },
        { "tick",  Item ({ 0, 0, 200, 24 }).tickedItem() },
        { "arrow", Item ({ 0, 0, 200, 24 }).withSubMenu() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LookAndFeelLocal lf (0);
        lf.setFontHeight (16);

        const auto inactive = c.item.inactive();

        const auto activeAlpha = maxAlpha (drawItem (lf, c.item, 200, 24));
        const auto inactiveAlpha = maxAlpha (drawItem (lf, inactive, 200, 24));

        // Without this lower bound, a look that drew nothing at all would pass the ratio check, as
        // 0 is 0.3 times 0.
        EXPECT_GT (activeAlpha, 200);
        EXPECT_NEAR (inactiveAlpha, 0.3 * activeAlpha, 2.0);
    }
}

TEST (CustomMenu, FontIsClampedToTheItemHeightOver1Point3)
{
    struct Case { int itemHeight; float expected; };
    // The limit is the item height over 1.3. At 24 it is 18.46, so the wanted 16 stands; at 18 it
    // is 13.85 and at 12 it is 9.23, so both shrink the font.
    const Case cases[] = { { 24, 16.0f }, { 18, 18.0f / 1.3f }, { 12, 12.0f / 1.3f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.itemHeight);
        EXPECT_NEAR (LookAndFeelLocal::fittedFontHeight (16.0f, c.itemHeight), c.expected, 0.005f);

        LookAndFeelLocal lf (0);
        lf.setFontHeight (16);
        EXPECT_NEAR (lf.getItemFont ("HHHHHHHHHH", c.itemHeight).getHeight(), c.expected, 0.005f);

        // The drawn text is as wide as the same text drawn with the expected font.
        const auto drawn = drawItem (lf, Item ({ 0, 0, 400, c.itemHeight }).withText ("HHHHHHHHHH"),
                                     400, c.itemHeight);

        auto reference = blankImage (400, c.itemHeight);
        {
            juce::Graphics g (reference);
            g.setColour (juce::Colours::black);
            g.setFont (juce::Font (c.expected));
            // Only the widths are compared, so the start at column 40 need not match the look's
            // own text position.
            g.drawText ("HHHHHHHHHH", 40, 0, 360, c.itemHeight, juce::Justification::centredLeft, false);
        }

        EXPECT_GT (inkWidth (reference), 0);
        EXPECT_NEAR (inkWidth (drawn), inkWidth (reference), 1);
    }

    // Item 24 would allow 18.46 pixels, but never more than the menu's own height.
    EXPECT_FLOAT_EQ (LookAndFeelLocal::fittedFontHeight (12.0f, 24), 12.0f);
}

TEST (CustomMenu, TextsBeyondAsciiUseTheDefaultTypefaceEvenWhenOneIsSet)
{
    auto serif = juce::Typeface::createSystemTypefaceFor (juce::Font ("DejaVu Serif", 16.0f, juce::Font::plain));

    // The system may hand back a substitute for a font it lacks, so the name is checked as well as
    // the pointer.
    if (serif == nullptr || serif->getName() != "DejaVu Serif")
        GTEST_SKIP() << "DejaVu Serif is not installed";

    const juce::String chinese (juce::CharPointer_UTF8 ("\xe7\xae\x80\xe4\xbd\x93\xe4\xb8\xad\xe6\x96\x87"));

    // The look without a typeface supplies the reference pictures for the default font.
    LookAndFeelLocal plain (0), withTypeface (0);
    plain.setFontHeight (16);
    withTypeface.setFontHeight (16);
    withTypeface.setTypeface (serif);

    EXPECT_EQ (withTypeface.getItemFont ("English", 24).getTypefaceName(), "DejaVu Serif");
    EXPECT_EQ (withTypeface.getItemFont (chinese, 24).getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    // The height limit holds for the default typeface too: 18 / 1.3 = 13.85.
    EXPECT_NEAR (withTypeface.getItemFont (chinese, 18).getHeight(), 18.0f / 1.3f, 0.005f);

    const auto draw = [] (LookAndFeelLocal& lf, const juce::String& text)
    {
        return drawItem (lf, Item ({ 0, 0, 200, 24 }).withText (text), 200, 24);
    };

    EXPECT_TRUE (kitdrawing::samePixels (draw (withTypeface, chinese), draw (plain, chinese)));
    // The English text must differ, which proves that the set typeface does reach the drawing and
    // that the equality above is not met by both looks ignoring it.
    EXPECT_FALSE (kitdrawing::samePixels (draw (withTypeface, "English"), draw (plain, "English")));
}

TEST (CustomMenu, ShortcutTextIsDrawnAtTheRightEdge)
{
    LookAndFeelLocal lf (0);
    lf.setFontHeight (16);

    // This drawing is the control: it has to be blank from column 150 on, so ink found there in
    // the other one can only come from the shortcut.
    const auto withoutShortcut = drawItem (lf, Item ({ 0, 0, 200, 24 }).withText ("Open"), 200, 24);
    const auto withShortcut = drawItem (lf, Item ({ 0, 0, 200, 24 }).withText ("Open").withShortcut ("Ctrl+O"), 200, 24);

    const auto columnHasInk = [] (const juce::Image& image, int x)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getAlpha() > 40)
                return true;

        return false;
    };

    bool inkNearRight = false, inkBeyondTextArea = false;

    for (int x = 150; x < 200; ++x)
    {
        inkNearRight = inkNearRight || columnHasInk (withShortcut, x);
        // Columns 196 to 199 are the 3 + 1 pixels kept clear at the right edge of a 200-pixel
        // item.
        inkBeyondTextArea = inkBeyondTextArea || (x >= 196 && columnHasInk (withShortcut, x));
        EXPECT_FALSE (columnHasInk (withoutShortcut, x)) << x;
    }

    EXPECT_TRUE (inkNearRight);
    EXPECT_FALSE (inkBeyondTextArea) << "3 pixels and the 1-pixel border stay clear";
}
