/*
 * Paints text buttons as rounded rectangles and labels as bars, with all state read afresh from
 * the component at each call.
 */
#include "style/CustomLookAndFeel.h"

#include "kit/widgets/ProgressLabel.h"

void CustomLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                              const juce::Colour& backgroundColour,
                                              bool isMouseOverButton, bool isButtonDown)
{
    const float opacity = button.isEnabled() ? 1.0f : 0.5f;

    // Focus in a child component counts for the stronger saturation, while the ring below needs
    // the focus on the button itself.
    auto colour = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f);

    // Pressed is tested before hovered, since a pressed button usually has the mouse over it as
    // well.
    if (isButtonDown)
        colour = colour.contrasting (0.2f);
    else if (isMouseOverButton)
        colour = colour.contrasting (0.1f);

    const auto bounds = button.getLocalBounds().toFloat();
    g.setColour (colour.withMultipliedAlpha (opacity));
    g.fillRoundedRectangle (bounds, 10.0f);

    // The button the keyboard presses: a ring inside its edge, in the colour of its text.
    if (button.hasKeyboardFocus (false))
    {
        g.setColour (button.findColour (juce::TextButton::textColourOffId).withMultipliedAlpha (opacity));
        // The corner radius shrinks by the inset, 10 - 3 = 7, so the ring runs parallel to the
        // button's corners.
        g.drawRoundedRectangle (bounds.reduced (focusRingInset), 10.0f - focusRingInset, focusRingThickness);
    }
}

float CustomLookAndFeel::fontHeightForButton (int buttonHeight)
{
    const auto h = (float) buttonHeight;
    // Both branches give 12 at a height of 20, so the size does not jump; a height of 40 gives 20
    // * 0.3 + 12 = 18.
    return h <= 20.0f ? h * 0.6f : (h - 20.0f) * 0.3f + 12.0f;
}

juce::Font CustomLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return juce::Font (fontHeightForButton (buttonHeight), juce::Font::plain);
}

void CustomLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId, false));

    const auto text = label.getText();
    const float value = text.getFloatValue();

    // Zero takes the highlight colour too; the width from barWidthForText decides whether any of
    // it shows.
    const int barColourId = value > 0.0f ? (int) juce::Label::textColourId
                                         : (int) juce::TextEditor::highlightColourId;
    g.setColour (label.findColour (barColourId, false));
    g.fillRect (0, 0, ProgressLabel::barWidthForText (text, label.getWidth()), label.getHeight());
}
