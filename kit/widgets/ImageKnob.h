#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A rotary knob (range 0 to 100, continuous, dragged up/down or sideways, no text box)
    drawn by its own look-and-feel in one of two ways: as one picture out of a strip of
    frames chosen by the value, or as a simple grey disc with a pointer and a soft shadow.

    The frame data is not copied: every frame's bytes must outlive the knob and keep their
    content, since decoded frames are shared through ImageCache, keyed by their address.
    Message thread only.
*/
class ImageKnob final : public juce::Slider
{
public:
    /// One encoded picture (PNG or another format JUCE reads) in memory.
    struct Frame
    {
        const void* data = nullptr;
        int size = 0;
    };

    /** The knob's look: mode 0 draws frames, mode 1 the vector knob, any other mode nothing. */
    class LookAndFeelLocal final : public juce::LookAndFeel_V2
    {
    public:
        enum Mode
        {
            framesMode = 0,
            vectorMode = 1
        };

        LookAndFeelLocal() = default;

        void setFrames (const juce::Array<Frame>& newFrames)      { frames = newFrames; }
        const juce::Array<Frame>& getFrames() const noexcept      { return frames; }

        void setMode (int newMode) noexcept                 { mode = newMode; }
        int getMode() const noexcept                        { return mode; }

        /// The frame shown for `value` in [minimum, maximum] out of `numFrames` frames:
        /// the value's proportion of the range times (numFrames - 1), halves rounded up.
        static int frameIndexFor (double value, double minimum, double maximum, int numFrames);

        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                               float sliderPosProportional, float rotaryStartAngle,
                               float rotaryEndAngle, juce::Slider&) override;

        /// The value pop-up goes below the knob.
        int getSliderPopupPlacement (juce::Slider&) override;

        /// The knob's own shadow, if it has one.
        juce::ImageEffectFilter* getSliderEffect (juce::Slider&) override;

    private:
        void drawFrame (juce::Graphics&, int width, const juce::Slider&) const;
        static void drawVectorKnob (juce::Graphics&, int width, int height, float angle);

        juce::Array<Frame> frames;
        int mode = framesMode;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeelLocal)
    };

    /// A knob that shows one of `frames` per value; fewer than two frames show nothing.
    explicit ImageKnob (const juce::Array<Frame>& frames);

    /// A knob drawn in `mode` (see LookAndFeelLocal), with a black drop shadow of radius 3.
    explicit ImageKnob (int mode);

    ~ImageKnob() override;

    LookAndFeelLocal& getLookAndFeelLocal() noexcept        { return localLookAndFeel; }

    /// The drop shadow of a knob made with a mode; nullptr for a knob made with frames.
    juce::ImageEffectFilter* getShadow() noexcept                 { return hasShadow ? &shadow : nullptr; }

private:
    void setUpKnob();

    LookAndFeelLocal localLookAndFeel;
    juce::DropShadowEffect shadow;
    bool hasShadow = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageKnob)
};
