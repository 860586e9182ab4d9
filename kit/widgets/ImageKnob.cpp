/*
 * Draws a rotary slider either from a list of image frames or as plain shapes, depending on the
 * look's mode. Each constructor configures the look first and then calls setUpKnob, which attaches
 * it and sets the range and drag style. From then on the slider calls drawRotarySlider, where the
 * frame is chosen from the slider's value but the drawn pointer from its angle.
 */
#include "kit/widgets/ImageKnob.h"

#include <cmath>

int ImageKnob::LookAndFeelLocal::frameIndexFor (double value, double minimum, double maximum, int numFrames)
{
    // An empty range has one position only: the first frame.
    const auto proportion = maximum > minimum ? (value - minimum) / (maximum - minimum) : 0.0;
    // Multiplying by numFrames - 1 makes the maximum land on the last frame. With 5 frames, 60 in
    // a range of 0 to 100 gives 0.6 x 4 = 2.4, so frame 2.
    return (int) std::round (proportion * (numFrames - 1));
}

void ImageKnob::LookAndFeelLocal::drawRotarySlider (juce::Graphics& g, int, int, int width, int height,
                                                    float sliderPos, float rotaryStartAngle,
                                                    float rotaryEndAngle, juce::Slider& slider)
{
    // A mode other than these two draws nothing. sliderPos runs from 0 to 1, so 0.5 points the
    // knob halfway between the start and end angles.
    if (mode == framesMode)
        drawFrame (g, width, slider);
    else if (mode == vectorMode)
        drawVectorKnob (g, width, height, rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle));
}

int ImageKnob::LookAndFeelLocal::getSliderPopupPlacement (juce::Slider&)
{
    return juce::BubbleComponent::below;
}

juce::ImageEffectFilter* ImageKnob::LookAndFeelLocal::getSliderEffect (juce::Slider& slider)
{
    // The look's interface passes a plain Slider; one that is not an ImageKnob gets no effect.
    if (auto* knob = dynamic_cast<ImageKnob*> (&slider))
        return knob->getShadow();

    return nullptr;
}

void ImageKnob::LookAndFeelLocal::drawFrame (juce::Graphics& g, int width, const juce::Slider& slider) const
{
    const auto numFrames = frames.size();

    if (numFrames < 2)
        return;

    const auto index = frameIndexFor (slider.getValue(), slider.getMinimum(), slider.getMaximum(), numFrames);

    // A value outside the slider's range would give an index outside the list, so such a frame is
    // skipped.
    if (! juce::isPositiveAndBelow (index, numFrames))
        return;

    const auto& frame = frames.getReference (index);
    // The cache lets repaints reuse an image already decoded from the same data while it is still
    // held.
    const auto image = juce::ImageCache::getFromMemory (frame.data, frame.size);

    // The whole image is scaled into a square of the component's width; the height plays no part.
    g.drawImage (image, 0, 0, width, width, 0, 0, image.getWidth(), image.getHeight());
}

void ImageKnob::LookAndFeelLocal::drawVectorKnob (juce::Graphics& g, int width, int height, float angle)
{
    const auto w = (float) width, h = (float) height;

    g.fillAll (juce::Colour (0xffffffff));

    // The proportions are 64ths of the size. At 64 x 64 the border is 4, the disc starts at 8 and
    // is 48 across, and the pointer is 8 wide and 20 high at (28, 8): centred, with its top level
    // with the disc's.
    const auto border = (int) (w * 4.0f * 0.015625f);
    g.setColour (juce::Colour (0xffd7d7d7));
    g.fillEllipse ((float) (2 * border), (float) (2 * border),
                   (float) (width - 4 * border), (float) (height - 4 * border));

    juce::Path pointer;
    pointer.addRectangle (w * 0.4375f, h * 0.0625f + (float) border,
                          w * 8.0f * 0.015625f, h * 20.0f * 0.015625f);

    g.setColour (juce::Colour (0xff4a4a4a));
    // Turning about the component's centre keeps the pointer on the disc; an angle of 0 leaves it
    // pointing straight up.
    g.fillPath (pointer, juce::AffineTransform::rotation (angle, w * 0.5f, h * 0.5f));
}

ImageKnob::ImageKnob (const juce::Array<Frame>& frames)
{
    localLookAndFeel.setFrames (frames);
    setUpKnob();
}

ImageKnob::ImageKnob (int mode)
{
    localLookAndFeel.setMode (mode);
    shadow.setShadowProperties (juce::DropShadow (juce::Colours::black.withAlpha (0.5f), 3, {}));
    hasShadow = true;

    // The slider takes its component effect from its look: setUpKnob installs the shadow.
    setUpKnob();
}

ImageKnob::~ImageKnob()
{
    // Both objects go away with the knob, before the Slider base does, so the base must be
    // detached from them here.
    setLookAndFeel (nullptr);
    setComponentEffect (nullptr);
}

void ImageKnob::setUpKnob()
{
    setLookAndFeel (&localLookAndFeel);
    // An interval of 0 leaves values unsnapped, so in frames mode the steps come from the rounding
    // in frameIndexFor alone.
    setRange (0.0, 100.0, 0.0);
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
}
