#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A level meter: its look-and-feel reveals the level picture from the bottom up, the
    picture's bottom slice of (level x picture height) stretched into the bar's bottom band
    of (level x bar height). Nothing else is drawn: no picture, no meter.

    The level is the label's text as a decimal number, expected in [0, 1] and not clamped.
    Message thread only.
*/
class VolumeBar final : public juce::Label
{
public:
    class LookAndFeelLocal final : public juce::LookAndFeel_V2
    {
    public:
        LookAndFeelLocal() = default;

        void setLevelImage (const juce::Image& image)             { levelImage = image; }
        const juce::Image& getLevelImage() const noexcept         { return levelImage; }

        /// Replaces the level picture by a copy rescaled to `width` x `height` (high quality).
        void resizeLevelImage (int width, int height);

        void drawLabel (juce::Graphics&, juce::Label&) override;

    private:
        juce::Image levelImage;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeelLocal)
    };

    /// An empty bar (no name, no text) without a level picture.
    VolumeBar();
    ~VolumeBar() override;

    /// Shows `level` (0 to 1): the label text becomes the number in C "%f" form.
    void setLevel (float level, juce::NotificationType notification);

    /// The label text as a decimal number; 0 when it is not one.
    float getLevel() const;

    /// The picture the bar reveals; an invalid image leaves the bar blank.
    void setLevelImage (const juce::Image& image);

    /// Rescales the level picture to `width` x `height`, then moves and sizes the bar to match.
    void setBoundsWithImageResize (int x, int y, int width, int height);

    LookAndFeelLocal& getLookAndFeelLocal() noexcept        { return localLookAndFeel; }

private:
    LookAndFeelLocal localLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolumeBar)
};
