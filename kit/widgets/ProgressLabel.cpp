/*
 * Paints a label's numeric text as a bar: drawLabel lays the track over the full area, and
 * barWidthForText turns the same text into the width of the bar on top.
 */
#include "kit/widgets/ProgressLabel.h"

void ProgressLabel::CustomLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto text = label.getText();
    const int width = label.getWidth();
    const int height = label.getHeight();
    const auto radius = (float) (height / 2);

    g.setColour (label.findColour (juce::Label::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, radius);

    // The unclamped value picks the colour: a negative one shows a full bar in the third colour.
    const int barColourId = text.getFloatValue() > 0.0f ? (int) juce::Label::textColourId
                                                        : (int) juce::TextEditor::highlightColourId;
    g.setColour (label.findColour (barColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) barWidthForText (text, width),
                            (float) height, radius);
}

//==============================================================================
int ProgressLabel::barWidthForText (const juce::String& text, int width)
{
    // Text "37.5" at width 200 gives 75 pixels; "150" is capped and gives 200, and "-5" passes the
    // cap, becomes 100 and also gives 200. Fractions of a pixel are dropped.
    float v = juce::jmin (text.getFloatValue(), 100.0f);

    if (v < 0.0f)
        v = 100.0f;

    return (int) ((float) width * v / 100.0f);
}

ProgressLabel::ProgressLabel()
    : ProgressLabel (juce::Colour (0xffff0000), juce::Colour (0xff00ff00), juce::Colour (0xff0000ff))
{
}

ProgressLabel::ProgressLabel (juce::Colour trackColour, juce::Colour barColour, juce::Colour thirdColour)
{
    setColour (juce::Label::backgroundColourId, trackColour);
    setColour (juce::Label::textColourId, barColour);
    setColour (juce::TextEditor::highlightColourId, thirdColour);
    setLookAndFeel (&lookAndFeel);
}

ProgressLabel::~ProgressLabel()
{
    // The look-and-feel is a member, so it is destroyed before the Label base; it must be detached
    // while it still exists.
    setLookAndFeel (nullptr);
}
