/*
 * Checks VImageSlider, a vertical slider drawn from a thumb picture, a track colour and an
 * optional background picture. The tests build a slider from PNG bytes or set its pictures
 * directly, then compare its getters, the layout its look-and-feel computes, or single pixels of
 * the painted component. Expected console lines are read by capturing standard output around the
 * call. Most geometry follows from one rule: the thumb is scaled to the slider's width, and its
 * scaled height insets the slider area.
 */
#include "kit/widgets/VImageSlider.h"
#include "KitDrawing.h"

#include <gtest/gtest.h>

using namespace kitdrawing;

namespace
{
/// A 0-100 slider, 20 x 200, with a red 20 x 10 thumb and a green track.
struct SliderFixture
{
    // The comma expression clears the decoded pictures before the PNG is made and handed to the
    // slider, so a picture decoded by an earlier test cannot stand in for this one.
    SliderFixture()
        : thumbPng ((forgetDecodedPictures(), pngOf (solidImage (red, 20, 10)))),
          slider (0.0, 100.0, 0.0, thumbPng.getData(), (int) thumbPng.getSize(), 0xff00ff00, nullptr, 0)
    {
        slider.setBounds (0, 0, 20, 200);
    }

    // Must stay declared before the slider: members are initialised in declaration order, and the
    // slider's constructor reads these bytes.
    juce::MemoryBlock thumbPng;
    VImageSlider slider;
};

// Standard output can have one capture at a time, so the action must not call this function again.
std::string capturedOutputOf (const std::function<void()>& action)
{
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}
} // namespace

TEST (VImageSlider, SetsUpAVerticalSliderWithoutTextBoxAndPrintsInit)
{
    forgetDecodedPictures();
    const auto png = pngOf (solidImage (red, 20, 10));
    std::unique_ptr<VImageSlider> slider;

    const auto output = capturedOutputOf ([&]
    {
        // Built inside the capture because the constructor itself prints the line; the pointer
        // lets the slider outlive the lambda.
        slider = std::make_unique<VImageSlider> (-1.0, 1.0, 0.25, png.getData(), (int) png.getSize(),
                                                       0x80102030, nullptr, 0);
    });

    EXPECT_EQ (output, "init\n");
    EXPECT_EQ (&slider->getLookAndFeel(), &slider->getLookAndFeelLocal());
    EXPECT_EQ (slider->getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (slider->getMinimum(), -1.0);
    EXPECT_EQ (slider->getMaximum(), 1.0);
    EXPECT_EQ (slider->getInterval(), 0.25);
    EXPECT_EQ (slider->getTrackColour(), juce::Colour (0x80102030));
    EXPECT_EQ (slider->getThumbImage().getBounds(), juce::Rectangle<int> (0, 0, 20, 10));

    VImageSlider plain;
    EXPECT_EQ (plain.getTrackColour(), juce::Colours::transparentBlack);
    EXPECT_FALSE (plain.getThumbImage().isValid());

    plain.setTrackColour (green);
    // Calling init again drops the green set just before, so a colour has to be set after it, not
    // ahead of it.
    EXPECT_EQ (capturedOutputOf ([&] { plain.init(); }), "init\n");
    EXPECT_EQ (plain.getTrackColour(), juce::Colours::transparentBlack);
}

TEST (VImageSlider, TheSecondConstructorImageReplacesTheFirst)
{
    forgetDecodedPictures();
    const auto redPng = pngOf (solidImage (red, 20, 10));
    const auto bluePng = pngOf (solidImage (blue, 20, 12));

    // An image counts when it has both a pointer and a size. The second slider passes bytes with
    // size 0 and keeps the first image, and the third passes a null pointer with a size and still
    // gets the second. The heights 10 and 12 tell the pictures apart.
    VImageSlider both (0.0, 1.0, 0.0, redPng.getData(), (int) redPng.getSize(), 0, bluePng.getData(), (int) bluePng.getSize());
    VImageSlider firstOnly (0.0, 1.0, 0.0, redPng.getData(), (int) redPng.getSize(), 0, bluePng.getData(), 0);
    VImageSlider secondOnly (0.0, 1.0, 0.0, nullptr, (int) redPng.getSize(), 0, bluePng.getData(), (int) bluePng.getSize());

    EXPECT_EQ (both.getThumbImage().getHeight(), 12);
    EXPECT_EQ (firstOnly.getThumbImage().getHeight(), 10);
    EXPECT_EQ (secondOnly.getThumbImage().getHeight(), 12);
}

TEST (VImageSlider, SliderAreaIsInsetByHalfAThumbAtEachEnd)
{
    SliderFixture f;
    const auto layout = f.slider.getLookAndFeelLocal().getSliderLayout (f.slider);

    // The thumb is as wide as the slider, so it keeps its 10 rows: half of that, 5, comes off each
    // end and 200 - 10 leaves 190.
    EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (0, 5, 20, 190));
    EXPECT_TRUE (layout.textBoxBounds.isEmpty());
}

TEST (VImageSlider, DrawsTheThumbCentredOnTheValueOverANarrowRoundedTrack)
{
    // Slider area y 5 to 195: the thumb's 10 rows are centred on the value's position.
    struct Case { double value; int thumbTop; };
    // The value's position runs upwards over the 190 rows. For 50 it is 195 - 95 = 100, and half a
    // thumb above that gives row 95; for 0 it is 195, giving 190.
    const Case cases[] = { { 0.0, 190 }, { 100.0, 0 }, { 50.0, 95 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        SliderFixture f;
        f.slider.setValue (c.value, juce::dontSendNotification);
        const auto image = paintedComponent (f.slider);

        for (int y = 0; y < 200; ++y)
        {
            const bool inThumb = y >= c.thumbTop && y < c.thumbTop + 10;
            // Column 2 lies left of the track, so any ink found there belongs to the thumb.
            const auto outside = image.getPixelAt (2, y);
            EXPECT_EQ (isClose (outside, red), inThumb) << y << ": " << outside.toString();

            if (! inThumb)
            {
                EXPECT_TRUE (isBlank (outside)) << y;
            }
        }

        // The track: x 7 to 13, y 5 to 195, corners of radius 3.
        const int trackRow = c.thumbTop > 100 ? 60 : 150;
        // The row is chosen clear of the thumb: 60 when the thumb sits at the bottom, 150 when it
        // covers rows 0 to 9 or 95 to 104. The right edge at 13 is exclusive, so the track's last
        // column is 12.
        EXPECT_TRUE (isClose (image.getPixelAt (7, trackRow), green));
        EXPECT_TRUE (isClose (image.getPixelAt (12, trackRow), green));
        EXPECT_TRUE (isBlank (image.getPixelAt (6, trackRow)));
        EXPECT_TRUE (isBlank (image.getPixelAt (13, trackRow)));
    }

    SliderFixture f;
    // At the maximum the thumb is at the top, which leaves the track's lower end uncovered.
    f.slider.setValue (100.0, juce::dontSendNotification);
    const auto image = paintedComponent (f.slider);
    EXPECT_TRUE (isClose (image.getPixelAt (10, 192), green)) << "the track ends at 195";
    EXPECT_GT (image.getPixelAt (10, 194).getAlpha(), 200);
    EXPECT_TRUE (isBlank (image.getPixelAt (10, 196)));
    EXPECT_LT (image.getPixelAt (7, 194).getAlpha(), 128) << "rounded corner";
}

TEST (VImageSlider, DrawsNothingWithoutAThumbOrWhenTheThumbIsTallerThanTheSlider)
{
    VImageSlider noThumb;
    noThumb.setTrackColour (green);
    noThumb.setBounds (0, 0, 20, 100);
    EXPECT_TRUE (inkBounds (paintedComponent (noThumb), { 0, 0, 20, 100 }, 0).isEmpty());
    // Without a thumb there is nothing to inset by, and the slider area is the whole component.
    EXPECT_EQ (noThumb.getLookAndFeelLocal().getSliderLayout (noThumb).sliderBounds, juce::Rectangle<int> (0, 0, 20, 100));

    // A 20 x 20 thumb in a 20 x 10 slider: W / H x ih / iw = 2.
    SliderFixture f;
    f.slider.setImage (solidImage (red, 20, 20), false, false);
    f.slider.setBounds (0, 0, 20, 10);
    EXPECT_TRUE (inkBounds (paintedComponent (f.slider), { 0, 0, 20, 10 }, 0).isEmpty());

    // Now the ratio is exactly 1: the scaled thumb is as tall as the slider and is still drawn, so
    // the limit itself is allowed.
    f.slider.setBounds (0, 0, 20, 20);
    EXPECT_FALSE (inkBounds (paintedComponent (f.slider), { 0, 0, 20, 20 }, 0).isEmpty()) << "a thumb that just fits";
}

TEST (VImageSlider, SetImageReplacesTheThumbAndCanTakeItsSize)
{
    SliderFixture f;
    f.slider.setBounds (7, 9, 20, 200);

    EXPECT_EQ (capturedOutputOf ([&] { f.slider.setImage (solidImage (blue, 30, 40), true, false); }), "setImage\n");
    EXPECT_EQ (f.slider.getBounds(), juce::Rectangle<int> (7, 9, 20, 200));
    EXPECT_EQ (f.slider.getThumbImage().getWidth(), 30);
    // Whole-number steps in this order: 40 * 20 / 30 is 26, the thumb's height at the slider's
    // width, and half of it is 13.
    EXPECT_EQ (f.slider.getLookAndFeelLocal().getSliderLayout (f.slider).sliderBounds.getY(), 40 * 20 / 30 / 2);

    // The last argument makes the slider take the picture's size, while its position stays at 7,
    // 9.
    f.slider.setImage (solidImage (blue, 30, 40), false, true);
    EXPECT_EQ (f.slider.getBounds(), juce::Rectangle<int> (7, 9, 30, 40));

    f.slider.setImage ({}, false, true);
    EXPECT_EQ (f.slider.getBounds(), juce::Rectangle<int> (7, 9, 30, 40)) << "an invalid image keeps the size";
}

TEST (VImageSlider, BackgroundPictureFillsTheSliderBehindTrackAndThumb)
{
    SliderFixture f;
    f.slider.setValue (100.0, juce::dontSendNotification);

    EXPECT_EQ (capturedOutputOf ([&] { f.slider.setBgImage (solidImage (yellow, 4, 4)); }), "setBgImage\n");
    const auto image = paintedComponent (f.slider);

    // The four points separate the layers: two outside the track and thumb show the background out
    // to the last corner, one in the track's middle shows green over it, and one in the top rows
    // shows the thumb over it.
    EXPECT_TRUE (isClose (image.getPixelAt (2, 100), yellow));
    EXPECT_TRUE (isClose (image.getPixelAt (19, 199), yellow));
    EXPECT_TRUE (isClose (image.getPixelAt (10, 100), green));
    EXPECT_TRUE (isClose (image.getPixelAt (2, 5), red));
}
