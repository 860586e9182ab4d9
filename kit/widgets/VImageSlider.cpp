/*
 * Keeps the thumb picture's scaled height and the slider's travel in step. getSliderLayout insets
 * the area by that height, JUCE maps the value into the area, and drawLinearSlider centres the
 * thumb on the resulting position; both get the height from thumbHeightFor. Since the layout
 * depends on the thumb, a new thumb needs a new layout as well as a repaint.
 */
#include "kit/widgets/VImageSlider.h"

#include <cmath>
#include <cstdio>

int VImageSlider::LookAndFeelLocal::thumbHeightFor (const juce::Image& thumb, int sliderWidth)
{
    if (! thumb.isValid())
        return 0;

    // Multiplying before the integer division matters: a 40 x 20 thumb on a slider 60 wide gives
    // 20 * 60 / 40 = 30, while 60 / 40 first would give 20.
    return thumb.getHeight() * sliderWidth / thumb.getWidth();
}

void VImageSlider::LookAndFeelLocal::drawLinearSlider (juce::Graphics& g, int, int y, int width, int height,
                                                       float sliderPos, float, float,
                                                       juce::Slider::SliderStyle, juce::Slider& slider)
{
    auto* owner = dynamic_cast<VImageSlider*> (&slider);

    if (owner == nullptr)
        return;

    const auto& thumb = owner->getThumbImage();
    const auto sliderWidth = slider.getWidth(), sliderHeight = slider.getHeight();

    if (! thumb.isValid()
        || (double) sliderWidth / sliderHeight * thumb.getHeight() / thumb.getWidth() > 1.0)
        return;

    const auto& background = owner->getBgImage();

    if (background.isValid())
        g.drawImage (background, 0, 0, sliderWidth, sliderHeight,
                     0, 0, background.getWidth(), background.getHeight());

    const auto w = (float) width;
    g.setColour (owner->getTrackColour());
    // Margins of 0.35 w on both sides centre a track 0.3 w wide; at width 60 it starts at 21, is
    // 18 wide and has round ends of radius 9.
    g.fillRoundedRectangle (w * 0.7f * 0.5f, (float) y, w * 0.3f, (float) height, w * 0.3f * 0.5f);

    const auto thumbHeight = thumbHeightFor (thumb, sliderWidth);
    g.drawImage (thumb, 0, (int) std::floor (sliderPos - (float) thumbHeight * 0.5f), sliderWidth, thumbHeight,
                 0, 0, thumb.getWidth(), thumb.getHeight());
}

juce::Slider::SliderLayout VImageSlider::LookAndFeelLocal::getSliderLayout (juce::Slider& slider)
{
    auto* owner = dynamic_cast<VImageSlider*> (&slider);
    const auto thumbHeight = owner != nullptr ? thumbHeightFor (owner->getThumbImage(), slider.getWidth()) : 0;

    juce::Slider::SliderLayout layout;
    // With a thumb 30 high on a slider 200 high the area runs from 15 to 185, so the thumb's top
    // edge moves between 0 and 170.
    layout.sliderBounds = { 0, thumbHeight / 2, slider.getWidth(), slider.getHeight() - thumbHeight };
    return layout;
}

VImageSlider::VImageSlider()
{
    init();
}

VImageSlider::VImageSlider (double minimum, double maximum, double interval,
                            const void* firstImageData, int firstImageSize,
                            juce::uint32 trackArgb,
                            const void* secondImageData, int secondImageSize)
{
    // Must come before setTrackColour: init makes the track transparent and would wipe a colour
    // set earlier.
    init();
    setRange (minimum, maximum, interval);
    loadThumb (firstImageData, firstImageSize);
    loadThumb (secondImageData, secondImageSize);
    setTrackColour (juce::Colour (trackArgb));
}

VImageSlider::~VImageSlider()
{
    setLookAndFeel (nullptr);
}

void VImageSlider::init()
{
    setLookAndFeel (&localLookAndFeel);
    setSliderStyle (juce::Slider::LinearVertical);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
    std::printf ("init\n");
    setTrackColour (juce::Colours::transparentBlack);
}

void VImageSlider::setImage (const juce::Image& image, bool shouldRepaint, bool shouldResize)
{
    std::printf ("setImage\n");
    // Stored before setSize, whose layout pass reads the thumb's height. setSize lays out only
    // when the size changes, hence the separate resized call.
    thumbImage = image;

    if (shouldResize && image.isValid())
        setSize (image.getWidth(), image.getHeight());

    // The thumb's height decides the slider area.
    resized();

    if (shouldRepaint)
        repaint();
}

void VImageSlider::setBgImage (const juce::Image& image, bool shouldRepaint)
{
    std::printf ("setBgImage\n");
    bgImage = image;

    if (shouldRepaint)
        repaint();
}

void VImageSlider::loadThumb (const void* data, int size)
{
    if (data != nullptr && size != 0)
        thumbImage = juce::ImageCache::getFromMemory (data, size);
}
