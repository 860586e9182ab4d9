/*
 * Checks how a knob turns its value into a picture, either by choosing one of several encoded
 * frames or by drawing a disc with a pointer. FrameStrip encodes frames of distinct colours, so
 * the colour at the centre of the painted knob tells which frame was chosen. The vector tests
 * instead probe single pixels at positions worked out from the geometry. A strip has to outlive
 * its knob and is therefore declared before it.
 */
#include "kit/widgets/ImageKnob.h"
#include "KitDrawing.h"

#include <gtest/gtest.h>

using namespace kitdrawing;

namespace
{
// Neighbouring frames differ by 20 in red and green, well beyond the tolerance of isClose. The
// index may go up to 12; at 13 the product 260 no longer fits the 8-bit channel.
juce::Colour frameColour (int index)
{
    return juce::Colour ((juce::uint8) (index * 20), (juce::uint8) (255 - index * 20), (juce::uint8) 128);
}

/// Encoded 4 x 4 frames, each in its own colour; the knob keeps pointers into them.
struct FrameStrip
{
    explicit FrameStrip (int numFrames)
    {
        // This has to come before the new blocks are allocated, since one of them may get the
        // address of an old block whose picture is still cached.
        forgetDecodedPictures();

        for (int i = 0; i < numFrames; ++i)
            blocks.add (pngOf (solidImage (frameColour (i), 4, 4)));

        // The pointers are collected in a second pass, once the array of blocks has stopped
        // growing.
        for (auto& block : blocks)
            frames.add ({ block.getData(), (int) block.getSize() });
    }

    juce::Array<juce::MemoryBlock> blocks;
    juce::Array<ImageKnob::Frame> frames;
};

const juce::Colour white (0xffffffff), lightGrey (0xffd7d7d7), darkGrey (0xff4a4a4a);
} // namespace

TEST (ImageKnob, SetsUpAContinuousRotaryKnobWithoutTextBoxAndItsOwnLook)
{
    FrameStrip strip (3);
    ImageKnob framesKnob (strip.frames), vectorKnob (1);

    for (auto* knob : { &framesKnob, &vectorKnob })
    {
        EXPECT_EQ (&knob->getLookAndFeel(), &knob->getLookAndFeelLocal());
        EXPECT_EQ (knob->getMinimum(), 0.0);
        EXPECT_EQ (knob->getMaximum(), 100.0);
        EXPECT_EQ (knob->getInterval(), 0.0);
        EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (knob->getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ (knob->getLookAndFeelLocal().getSliderPopupPlacement (*knob), (int) juce::BubbleComponent::below);
    }

    EXPECT_EQ (framesKnob.getLookAndFeelLocal().getMode(), 0);
    EXPECT_EQ (framesKnob.getLookAndFeelLocal().getFrames().size(), 3);
    // Only the vector knob carries a drop shadow; pictures are shown without an effect.
    EXPECT_EQ (framesKnob.getComponentEffect(), nullptr);

    auto* shadow = dynamic_cast<juce::DropShadowEffect*> (vectorKnob.getComponentEffect());
    ASSERT_NE (shadow, nullptr);
    EXPECT_EQ (vectorKnob.getLookAndFeelLocal().getMode(), 1);
    EXPECT_TRUE (vectorKnob.getLookAndFeelLocal().getFrames().isEmpty());
}

TEST (ImageKnob, ShowsTheFrameOfTheValueInASquareAsWideAsTheKnob)
{
    struct Case { int numFrames; double value; int expectedFrame; }; // -1: nothing drawn
    // The index is the value's share of the range times the last index: 55 of 100 over 11 frames
    // gives 0.55 * 10 = 5.5, so frame 6. A single frame draws nothing, just like an empty strip.
    const Case cases[] = {
        { 11, 55.0, 6 },    // 5.5 rounds up
        { 11, 54.0, 5 },
        { 11, 0.0, 0 },
        { 11, 100.0, 10 },
        { 2, 50.0, 1 },
        { 2, 49.0, 0 },
        { 1, 50.0, -1 },
        { 0, 50.0, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.numFrames) + " frames, value " + juce::String (c.value));
        FrameStrip strip (c.numFrames);
        ImageKnob knob (strip.frames);
        knob.setBounds (0, 0, 20, 30);
        knob.setValue (c.value, juce::dontSendNotification);

        const auto image = paintedComponent (knob);

        if (c.expectedFrame < 0)
        {
            EXPECT_TRUE (inkBounds (image, image.getBounds(), 0).isEmpty());
            continue;
        }

        // The knob is 20 wide and 30 high, so the 4 x 4 frame is scaled to 20 x 20 at the top and
        // the lower ten rows stay blank.
        EXPECT_EQ (inkBounds (image, image.getBounds(), 0), juce::Rectangle<int> (0, 0, 20, 20));
        EXPECT_TRUE (isClose (image.getPixelAt (10, 10), frameColour (c.expectedFrame)))
            << image.getPixelAt (10, 10).toString();
    }
}

TEST (ImageKnob, VectorModeDrawsADiscAndAPointerTurnedByTheValue)
{
    struct Probe { int x, y; juce::Colour expected; };
    struct Case { double value; std::vector<Probe> probes; };

    // 64 x 64: b = 4, the disc at (8, 8) of 48 x 48, the pointer 8 x 20 at (28, 8) turned
    // about the centre; the rotary arc is one full turn starting at the top.
    const Case cases[] = {
        { 0.0, { { 1, 1, white }, { 6, 32, white }, { 57, 32, white }, { 32, 7, white },
                 { 9, 32, lightGrey }, { 54, 32, lightGrey }, { 32, 40, lightGrey }, { 32, 28, lightGrey },
                 { 32, 8, darkGrey }, { 32, 27, darkGrey }, { 28, 18, darkGrey }, { 35, 18, darkGrey },
                 { 27, 18, lightGrey }, { 36, 18, lightGrey } } },
        { 50.0, { { 32, 12, lightGrey }, { 32, 36, darkGrey }, { 32, 55, darkGrey }, { 28, 50, darkGrey },
                  { 35, 50, darkGrey }, { 32, 56, white }, { 37, 50, lightGrey } } },
        { 25.0, { { 32, 12, lightGrey }, { 36, 32, darkGrey }, { 55, 32, darkGrey }, { 50, 28, darkGrey },
                  { 50, 35, darkGrey }, { 50, 37, lightGrey } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        ImageKnob knob (1);
        knob.setBounds (0, 0, 64, 64);
        // With a full turn from the top, value 50 is half a turn and moves the pointer from rows 8
        // to 27 down to rows 36 to 55. Value 25 is a quarter turn, which lays it to the right
        // across columns 36 to 55 and rows 28 to 35.
        knob.setRotaryParameters (0.0f, juce::MathConstants<float>::twoPi, true);
        knob.setValue (c.value, juce::dontSendNotification);

        const auto image = paintedComponent (knob);

        for (const auto& p : c.probes)
            EXPECT_TRUE (isClose (image.getPixelAt (p.x, p.y), p.expected))
                << p.x << "," << p.y << ": " << image.getPixelAt (p.x, p.y).toString();
    }
}

TEST (ImageKnob, OtherModesDrawNothing)
{
    ImageKnob knob (2);
    knob.setBounds (0, 0, 32, 32);
    knob.setValue (40.0);

    EXPECT_TRUE (inkBounds (paintedComponent (knob), { 0, 0, 32, 32 }, 0).isEmpty());
}

TEST (ImageKnob, FrameIndexRoundsHalvesUpAndTakesTheFirstFrameForAnEmptyRange)
{
    using LookAndFeelLocal = ImageKnob::LookAndFeelLocal;
    EXPECT_EQ (LookAndFeelLocal::frameIndexFor (55.0, 0.0, 100.0, 11), 6);
    // Rounding halves to the nearest even number would give 4 here, while 5.5 above becomes 6
    // under either rule; this case tells them apart.
    EXPECT_EQ (LookAndFeelLocal::frameIndexFor (45.0, 0.0, 100.0, 11), 5);  // 4.5 also rounds up
    // The minimum is subtracted first: (15 - 10) / (20 - 10) * 2 = 1.
    EXPECT_EQ (LookAndFeelLocal::frameIndexFor (15.0, 10.0, 20.0, 3), 1);
    // Minimum and maximum are equal, so the share of the range would be a division by zero.
    EXPECT_EQ (LookAndFeelLocal::frameIndexFor (5.0, 5.0, 5.0, 3), 0);
}
