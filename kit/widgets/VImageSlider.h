#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A vertical slider drawn by its own look-and-feel: a thin rounded track in the track
    colour, centred in the slider's width, and a thumb picture as wide as the slider,
    centred on the value's position. The slider area is inset by half a thumb at each end,
    so the thumb never leaves the slider.

    Nothing is drawn while there is no thumb picture or while the thumb, scaled to the
    slider's width, would be taller than the slider. A background picture, when set, is
    stretched over the whole slider behind the track.

    The set-up steps print "init", and the image setters "setImage" and "setBgImage", to
    standard output. Message thread only.
*/
class VImageSlider final : public juce::Slider
{
public:
    class LookAndFeelLocal final : public juce::LookAndFeel_V2
    {
    public:
        LookAndFeelLocal() = default;

        /// The height of a thumb `thumb` scaled to `sliderWidth`; 0 without a thumb picture.
        static int thumbHeightFor (const juce::Image& thumb, int sliderWidth);

        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                               float sliderPos, float minSliderPos, float maxSliderPos,
                               juce::Slider::SliderStyle, juce::Slider&) override;

        juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeelLocal)
    };

    /// A slider without range, pictures or track colour (transparent).
    VImageSlider();

    /** A slider over [minimum, maximum] in steps of `interval` (0: continuous), with the
        track colour `trackArgb`. The thumb picture is decoded from the first encoded image
        and then from the second, each only when its pointer and size are both non-zero:
        given both, the second one is the thumb. The encoded data is decoded through
        ImageCache and need not outlive the slider.
    */
    VImageSlider (double minimum, double maximum, double interval,
                  const void* firstImageData, int firstImageSize,
                  juce::uint32 trackArgb,
                  const void* secondImageData, int secondImageSize);

    ~VImageSlider() override;

    /// Repeats the set-up of the constructors: look, vertical style, no text box, the line
    /// "init", a transparent track. The range and the pictures stay.
    void init();

    /// Makes `image` the thumb; with `resize` and a valid image the slider takes the
    /// image's size (its position stays); with `repaint` it repaints.
    void setImage (const juce::Image& image, bool repaint, bool resize);

    /// Makes `image` the background picture; an invalid image removes it.
    void setBgImage (const juce::Image& image, bool repaint = true);

    const juce::Image& getThumbImage() const noexcept             { return thumbImage; }
    const juce::Image& getBgImage() const noexcept                { return bgImage; }

    void setTrackColour (juce::Colour newColour)                  { trackColour = newColour; repaint(); }
    juce::Colour getTrackColour() const noexcept                  { return trackColour; }

    LookAndFeelLocal& getLookAndFeelLocal() noexcept        { return localLookAndFeel; }

private:
    void loadThumb (const void* data, int size);

    juce::Image thumbImage, bgImage;
    juce::Colour trackColour;
    LookAndFeelLocal localLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VImageSlider)
};
