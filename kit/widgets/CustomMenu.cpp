#include "kit/widgets/CustomMenu.h"

namespace juce
{

CustomMenu::LookAndFeelLocal::LookAndFeelLocal (int radius)
    : cornerRadius (radius)
{
    setColour (PopupMenu::highlightedBackgroundColourId, Colour (0xff328bfd));
    setColour (PopupMenu::backgroundColourId, Colour (0xfeffffff));
}

void CustomMenu::LookAndFeelLocal::setTypeface (Typeface::Ptr newTypeface)
{
    typeface = std::move (newTypeface);
}

float CustomMenu::LookAndFeelLocal::fittedFontHeight (float height, int itemHeight) noexcept
{
    return jmin (height, (float) itemHeight / 1.3f);
}

Font CustomMenu::LookAndFeelLocal::getPopupMenuFont()
{
    if (typeface != nullptr)
        return Font (typeface).withHeight ((float) fontHeight);

    return Font ((float) fontHeight, Font::plain);
}

Font CustomMenu::LookAndFeelLocal::getItemFont (const String& text, int itemHeight)
{
    // The menu's typeface may lack Chinese glyphs: texts beyond ASCII use the default one.
    const bool isAsciiOnly = text.length() == (int) text.getNumBytesAsUTF8();
    auto font = isAsciiOnly ? getPopupMenuFont() : Font ((float) fontHeight, Font::plain);

    const auto fitted = fittedFontHeight (font.getHeight(), itemHeight);

    if (fitted < font.getHeight())
        font.setHeight (fitted);

    return font;
}

void CustomMenu::LookAndFeelLocal::drawPopupMenuBackground (Graphics& g, int width, int height)
{
    g.setColour (findColour (PopupMenu::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, (float) cornerRadius);
}

void CustomMenu::LookAndFeelLocal::drawPopupMenuItem (Graphics& g, const Rectangle<int>& area,
                                                      bool isSeparator, bool isActive,
                                                      bool isHighlighted, bool isTicked,
                                                      bool hasSubMenu, const String& text,
                                                      const String& shortcutKeyText,
                                                      const Drawable* icon, const Colour* textColour)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    if (isSeparator)
    {
        Rectangle<int> r (x + cornerRadius, y, jmax (0, w - 2 * cornerRadius), jmax (0, h));
        r.removeFromTop (jlimit (0, r.getHeight(), r.getHeight() / 2 - 1));

        g.setColour (Colour (0x33000000));
        g.fillRect (r.removeFromTop (1));

        g.setColour (Colour (0x66ffffff));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    const auto itemTextColour = textColour != nullptr ? *textColour
                                                      : findColour (PopupMenu::textColourId);

    Rectangle<int> r (x + 1, y + 1, jmax (0, w - 2), jmax (0, h - 2));

    if (isHighlighted)
    {
        g.setColour (findColour (PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle ((float) (x + 2), (float) y, (float) jmax (0, w - 4), (float) jmax (0, h),
                                (float) cornerRadius);
        g.setColour (findColour (PopupMenu::highlightedTextColourId));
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

    const auto iconStrip = r.removeFromLeft (jmin (r.getWidth(), r.getHeight() * 5 / 4));
    const auto iconArea = Rectangle<int> (iconStrip.getX() + 3, iconStrip.getY() + 3,
                                          jmax (0, iconStrip.getWidth() - 6),
                                          jmax (0, iconStrip.getHeight() - 6)).toFloat();

    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, RectanglePlacement::centred | RectanglePlacement::onlyReduceInSize, 1.0f);
    }
    else if (isTicked && ! iconArea.isEmpty())
    {
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea, true));
    }

    if (hasSubMenu)
    {
        const auto arrowSize = 0.6f * getPopupMenuFont().getAscent();
        const auto arrowX = (float) r.removeFromRight (jmin ((int) arrowSize, r.getWidth())).getX();
        const auto centreY = (float) (r.getY() + r.getHeight() / 2);

        Path arrow;
        arrow.addTriangle (arrowX, centreY - arrowSize * 0.5f,
                           arrowX, centreY + arrowSize * 0.5f,
                           arrowX + arrowSize * 0.6f, centreY);
        g.fillPath (arrow);
    }

    r.removeFromRight (jmin (3, r.getWidth()));
    g.drawFittedText (text, r, Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        shortcutFont.setHeight (shortcutFont.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, r, Justification::centredRight, true);
    }
}

CustomMenu::CustomMenu (int cornerRadius)
    : localLookAndFeel (cornerRadius)
{
    setLookAndFeel (&localLookAndFeel);
}

CustomMenu::~CustomMenu()
{
    setLookAndFeel (nullptr);
}

} // namespace juce
