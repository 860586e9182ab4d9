/*
 * Draws a pop-up menu through a look-and-feel object that the menu itself holds. The CustomMenu
 * constructor attaches that object and the destructor detaches it; in between, PopupMenu calls it
 * for the font, the background and each item. Item texts go through getItemFont, which starts from
 * getPopupMenuFont or the default typeface and shrinks the result to the row, while the submenu
 * arrow is sized from getPopupMenuFont directly.
 */
#include "kit/widgets/CustomMenu.h"

CustomMenu::LookAndFeelLocal::LookAndFeelLocal (int radius)
    : cornerRadius (radius)
{
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff328bfd));
    // The alpha of 0xfe keeps this colour just short of opaque. JUCE treats a menu window as
    // opaque when its background colour is, but the corners outside the rounded rectangle are left
    // unpainted.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xfeffffff));
}

void CustomMenu::LookAndFeelLocal::setTypeface (juce::Typeface::Ptr newTypeface)
{
    typeface = std::move (newTypeface);
}

float CustomMenu::LookAndFeelLocal::fittedFontHeight (float height, int itemHeight) noexcept
{
    // An item 26 pixels high allows 26 / 1.3 = 20, so a height of 12 stays; one of 13 pixels
    // allows 10, so 12 is cut to 10.
    return juce::jmin (height, (float) itemHeight / 1.3f);
}

juce::Font CustomMenu::LookAndFeelLocal::getPopupMenuFont()
{
    if (typeface != nullptr)
        return juce::Font (typeface).withHeight ((float) fontHeight);

    return juce::Font ((float) fontHeight, juce::Font::plain);
}

juce::Font CustomMenu::LookAndFeelLocal::getItemFont (const juce::String& text, int itemHeight)
{
    // The menu's typeface may lack Chinese glyphs: texts beyond ASCII use the default one.
    const bool isAsciiOnly = text.length() == (int) text.getNumBytesAsUTF8();
    // The two counts match only when each character takes a single UTF-8 byte: "é" is 1 character
    // but 2 bytes, so it gets the default typeface too.
    auto font = isAsciiOnly ? getPopupMenuFont() : juce::Font ((float) fontHeight, juce::Font::plain);

    const auto fitted = fittedFontHeight (font.getHeight(), itemHeight);

    if (fitted < font.getHeight())
        font.setHeight (fitted);

    return font;
}

void CustomMenu::LookAndFeelLocal::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, (float) cornerRadius);
}

void CustomMenu::LookAndFeelLocal::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                      bool isSeparator, bool isActive,
                                                      bool isHighlighted, bool isTicked,
                                                      bool hasSubMenu, const juce::String& text,
                                                      const juce::String& shortcutKeyText,
                                                      const juce::Drawable* icon, const juce::Colour* textColour)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    if (isSeparator)
    {
        // The two lines sit around the middle of the row: with a height of 10, 4 pixels are
        // skipped, then the dark line is drawn at y + 4 and the light one at y + 5. The limit
        // turns the negative skip of a 1-pixel row into 0.
        juce::Rectangle<int> r (x + cornerRadius, y, juce::jmax (0, w - 2 * cornerRadius), juce::jmax (0, h));
        r.removeFromTop (juce::jlimit (0, r.getHeight(), r.getHeight() / 2 - 1));

        g.setColour (juce::Colour (0x33000000));
        g.fillRect (r.removeFromTop (1));

        g.setColour (juce::Colour (0x66ffffff));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    const auto itemTextColour = textColour != nullptr ? *textColour
                                                      : findColour (juce::PopupMenu::textColourId);

    juce::Rectangle<int> r (x + 1, y + 1, juce::jmax (0, w - 2), juce::jmax (0, h - 2));

    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle ((float) (x + 2), (float) y, (float) juce::jmax (0, w - 4), (float) juce::jmax (0, h),
                                (float) cornerRadius);
        // The highlighted text colour replaces the item's own colour, even when the caller passed
        // one in textColour.
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (itemTextColour);
    }

    // Dims what follows (tick, arrow, texts), never the highlight above.
    if (! isActive)
        g.setOpacity (0.3f);

    const auto font = getItemFont (text, h);
    g.setFont (font);

    // The strip is taken off whether or not there is an icon or tick, so the texts of equally high
    // rows line up. A row 20 pixels high leaves r 18 high, a strip 22 wide and an icon area of 16
    // x 12.
    const auto iconStrip = r.removeFromLeft (juce::jmin (r.getWidth(), r.getHeight() * 5 / 4));
    const auto iconArea = juce::Rectangle<int> (iconStrip.getX() + 3, iconStrip.getY() + 3,
                                          juce::jmax (0, iconStrip.getWidth() - 6),
                                          juce::jmax (0, iconStrip.getHeight() - 6)).toFloat();

    // The icon takes precedence: a ticked item that has an icon shows no tick.
    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }
    else if (isTicked && ! iconArea.isEmpty())
    {
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea, true));
    }

    if (hasSubMenu)
    {
        // The size follows the menu font, not the fitted item font. An ascent of 10 gives an arrow
        // 6 pixels high and 3.6 wide, in a column 6 wide taken from the right so that the texts
        // stay clear of it.
        const auto arrowSize = 0.6f * getPopupMenuFont().getAscent();
        const auto arrowX = (float) r.removeFromRight (juce::jmin ((int) arrowSize, r.getWidth())).getX();
        const auto centreY = (float) (r.getY() + r.getHeight() / 2);

        juce::Path arrow;
        arrow.addTriangle (arrowX, centreY - arrowSize * 0.5f,
                           arrowX, centreY + arrowSize * 0.5f,
                           arrowX + arrowSize * 0.6f, centreY);
        g.fillPath (arrow);
    }

    r.removeFromRight (juce::jmin (3, r.getWidth()));
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        // Starts from the fitted item font, so the shortcut shrinks along with the text: 12
        // becomes 9.
        auto shortcutFont = font;
        shortcutFont.setHeight (shortcutFont.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

CustomMenu::CustomMenu (int cornerRadius)
    : localLookAndFeel (cornerRadius)
{
    setLookAndFeel (&localLookAndFeel);
}

CustomMenu::~CustomMenu()
{
    // The member is destroyed before the PopupMenu base, so the base must let go of it first.
    setLookAndFeel (nullptr);
}
