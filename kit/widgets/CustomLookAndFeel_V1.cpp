/*
 * Sizes button and label text from the component's own height. setFontFromData has FreeType check
 * the bytes, lets JUCE build a typeface from them and keeps a font of it. fontOfHeight later
 * resizes that font, or falls back to the default one, for both getTextButtonFont and
 * getLabelFont. The two drawing methods fetch their font through these getters, so a change to a
 * getter also changes what is drawn.
 */
#include "kit/widgets/CustomLookAndFeel_V1.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace
{
/// Whether FreeType, which draws the program's fonts, reads a font with a family name from
/// the data. Typefaces are made from data that passed this check only: data it cannot read
/// would crash the typeface.
bool holdsUsableFont (const void* data, size_t size)
{
    FT_Library library = nullptr;

    if (FT_Init_FreeType (&library) != 0)
        return false;

    FT_Face face = nullptr;
    const auto opened = FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) == 0;
    const auto usable = opened && face->family_name != nullptr;

    // The face belongs to the library, so it has to be closed before the library is released; a
    // face that failed to open must not be closed at all.
    if (opened)
        FT_Done_Face (face);

    FT_Done_FreeType (library);
    return usable;
}
} // namespace

bool CustomLookAndFeel_V1::setFontFromData (const void* fontFileData, size_t size)
{
    if (fontFileData == nullptr || size == 0 || ! holdsUsableFont (fontFileData, size))
        return false;

    auto newTypeface = juce::Typeface::createSystemTypefaceFor (fontFileData, size);

    if (newTypeface == nullptr)
        return false;

    // The font is built from the member, because newTypeface is empty after the move.
    typeface = std::move (newTypeface);
    font = std::make_unique<juce::Font> (typeface);
    return true;
}

juce::Font CustomLookAndFeel_V1::fontOfHeight (float height) const
{
    // withHeight returns a resized copy, so the stored font is never altered by a request for
    // another height.
    if (font != nullptr)
        return font->withHeight (height);

    return juce::Font (height, juce::Font::plain);
}

float CustomLookAndFeel_V1::labelFontHeight (const juce::String& text, int labelHeight) const noexcept
{
    // The line feeds are counted as a difference in length: "a\nb" has 3 characters, 2 without the
    // feed, so 2 lines. A label 41 pixels high then gives 41 / 2 = 20 whole pixels a line and a
    // font height of 14. The count is at least 1, so the divisor is never zero.
    const auto lines = 1 + text.length() - text.removeCharacters ("\n").length();
    return (float) (labelHeight / lines) * fontFactor;
}

// Works from the button's current height and ignores the height passed in.
juce::Font CustomLookAndFeel_V1::getTextButtonFont (juce::TextButton& button, int)
{
    return fontOfHeight ((float) button.getHeight() * fontFactor);
}

void CustomLookAndFeel_V1::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto width = button.getWidth(), height = button.getHeight();
    const auto buttonFont = getTextButtonFont (button, height);
    const auto colourId = button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;

    g.setFont (buttonFont);
    g.setColour (button.findColour (colourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    // A free-standing button of 100 x 40 has a corner size of 20 and a font height of 28, so each
    // indent is min (17, 2 + 10) = 12 and the text gets 76 pixels. A side connected to a neighbour
    // is indented by 2 + 5 = 7 only.
    const auto cornerSize = juce::jmin (width, height) / 2;
    const auto fontHeight = juce::roundToInt (buttonFont.getHeight() * 0.6f);
    const auto leftIndent  = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const auto textWidth = width - leftIndent - rightIndent;

    // On a very narrow button the indents can use up the whole width: 4 x 40 gives 4 - 3 - 3 = -2,
    // and no text is drawn.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, 0, textWidth, height, juce::Justification::centred, 2);
}

juce::Font CustomLookAndFeel_V1::getLabelFont (juce::Label& label)
{
    return fontOfHeight (labelFontHeight (label.getText(), label.getHeight()));
}

void CustomLookAndFeel_V1::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // During editing the label's text editor shows the text, so drawing it here as well would put
    // it on screen twice.
    if (! label.isBeingEdited())
    {
        const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
        const auto labelFont = getLabelFont (label);

        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (labelFont);

        const auto border = label.getBorderSize();
        const juce::Rectangle<int> textArea (border.getLeft(), (int) ((float) label.getHeight() * 0.07f),
                                       label.getWidth() - border.getLeftAndRight(),
                                       label.getHeight() - border.getTopAndBottom());

        // Allows as many lines as whole font heights fit in the area, but at least one: 38 pixels
        // with a font height of 14 allow 2 lines.
        g.drawFittedText (label.getText(), textArea, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) textArea.getHeight() / labelFont.getHeight())),
                          label.getMinimumHorizontalScale());

        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds());
}
