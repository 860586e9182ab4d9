/*
 * Stores the level as the label's text and crops and stretches one picture to match it: setLevel
 * writes the text, drawLabel parses it back at each paint.
 */
#include "kit/widgets/VolumeBar.h"

void VolumeBar::LookAndFeelLocal::resizeLevelImage (int width, int height)
{
    levelImage = levelImage.rescaled (width, height, juce::Graphics::highResamplingQuality);
}

void VolumeBar::LookAndFeelLocal::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto level = label.getText().getFloatValue();
    const auto height = label.getHeight();
    const auto imageWidth = levelImage.getWidth(), imageHeight = levelImage.getHeight();

    // Bar 200 high, picture 80 high, level 0.25: the picture's bottom 20 rows fill the bar's
    // bottom 50 pixels, from y 150. Without a picture sourceHeight is 0 and the check below
    // returns.
    const auto shownHeight = (int) ((float) height * level);
    const auto sourceHeight = (int) ((float) imageHeight * level);

    if (shownHeight <= 0 || sourceHeight <= 0)
        return;

    g.drawImage (levelImage, 0, height - shownHeight, label.getWidth(), shownHeight,
                 0, imageHeight - sourceHeight, imageWidth, sourceHeight);
}

VolumeBar::VolumeBar()
    : juce::Label ({}, {})
{
    setLookAndFeel (&localLookAndFeel);
}

VolumeBar::~VolumeBar()
{
    setLookAndFeel (nullptr);
}

void VolumeBar::setLevel (float level, juce::NotificationType notification)
{
    // Six decimals are kept, so getLevel returns 0.123457 after setLevel with 0.1234567.
    setText (juce::String::formatted ("%f", (double) level), notification);
}

float VolumeBar::getLevel() const
{
    return getText().getFloatValue();
}

void VolumeBar::setLevelImage (const juce::Image& image)
{
    localLookAndFeel.setLevelImage (image);
    repaint();
}

void VolumeBar::setBoundsWithImageResize (int x, int y, int width, int height)
{
    localLookAndFeel.resizeLevelImage (width, height);
    setBounds (x, y, width, height);
}
