#include "kit/widgets/ProgressLabel.h"

namespace juce
{

void ProgressLabel::CustomLookAndFeel::drawLabel (Graphics& g, Label& label)
{
    const auto text = label.getText();
    const int width = label.getWidth();
    const int height = label.getHeight();
    const auto radius = (float) (height / 2);

    g.setColour (label.findColour (Label::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, radius);

    // The unclamped value picks the colour: a negative one shows a full bar in the third colour.
    const int barColourId = text.getFloatValue() > 0.0f ? (int) Label::textColourId
                                                        : (int) TextEditor::highlightColourId;
    g.setColour (label.findColour (barColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) barWidthForText (text, width),
                            (float) height, radius);
}

//==============================================================================
int ProgressLabel::barWidthForText (const String& text, int width)
{
    float v = jmin (text.getFloatValue(), 100.0f);

    if (v < 0.0f)
        v = 100.0f;

    return (int) ((float) width * v / 100.0f);
}

ProgressLabel::ProgressLabel()
    : ProgressLabel (Colour (0xffff0000), Colour (0xff00ff00), Colour (0xff0000ff))
{
}

ProgressLabel::ProgressLabel (Colour trackColour, Colour barColour, Colour thirdColour)
{
    setColour (Label::backgroundColourId, trackColour);
    setColour (Label::textColourId, barColour);
    setColour (TextEditor::highlightColourId, thirdColour);
    setLookAndFeel (&lookAndFeel);
}

ProgressLabel::~ProgressLabel()
{
    setLookAndFeel (nullptr);
}

} // namespace juce
