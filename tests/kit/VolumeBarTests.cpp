/*
 * Checks VolumeBar, a label that keeps its level as text and paints a picture as a meter. A level
 * set as a number or as text is read back from that text, and painting reveals the matching share
 * of the picture, measured from the bottom. The two-coloured test picture shows which of its rows
 * ended up where in the painted bar.
 */
#include "kit/widgets/VolumeBar.h"
#include "KitDrawing.h"

#include <gtest/gtest.h>

using namespace kitdrawing;

namespace
{
/// 10 x 40: red above, its bottom quarter (10 rows) blue.
juce::Image levelPicture()
{
    auto image = solidImage (red, 10, 40);
    image.clear ({ 0, 30, 10, 10 }, blue);
    return image;
}

/// The first and last rows that hold any ink in column `x`; { -1, -1 } when none.
std::pair<int, int> inkRows (const juce::Image& image, int x)
{
    // A first row of -1 means no ink has been seen yet, so row 0 is still recorded as a real first
    // row.
    int first = -1, last = -1;

    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt (x, y).getAlpha() != 0)
        {
            if (first < 0)
                first = y;

            last = y;
        }

    return { first, last };
}
} // namespace

TEST (VolumeBar, IsAnEmptyLabelWithItsOwnLookAndNoPicture)
{
    VolumeBar bar;

    EXPECT_EQ (&bar.getLookAndFeel(), &bar.getLookAndFeelLocal());
    EXPECT_TRUE (bar.getName().isEmpty());
    EXPECT_TRUE (bar.getText().isEmpty());
    EXPECT_FALSE (bar.getLookAndFeelLocal().getLevelImage().isValid());

    bar.setBounds (0, 0, 40, 100);
    bar.setLevel (1.0f, juce::dontSendNotification);
    EXPECT_TRUE (inkBounds (paintedComponent (bar), { 0, 0, 40, 100 }, 0).isEmpty()) << "no picture, no meter";
}

TEST (VolumeBar, LevelIsTheLabelTextInCFixedNotation)
{
    VolumeBar bar;

    bar.setLevel (0.25f, juce::dontSendNotification);
    EXPECT_EQ (bar.getText(), "0.250000");
    EXPECT_FLOAT_EQ (bar.getLevel(), 0.25f);

    bar.setText ("0.75", juce::dontSendNotification);
    EXPECT_FLOAT_EQ (bar.getLevel(), 0.75f);

    // Text that does not start with a number reads as level 0.
    bar.setText ("loud", juce::dontSendNotification);
    EXPECT_EQ (bar.getLevel(), 0.0f);
}

TEST (VolumeBar, RevealsThePictureFromTheBottomInProportionToTheLevel)
{
    // Bar 40 x 100, picture 10 x 40 with a blue bottom quarter.
    struct Case { const char* text; int shownRows; bool allBlue; };
    // The level takes the same share of picture and bar. At 0.25 the picture's rows 30 to 39 fill
    // the bar's rows 75 to 99, all blue; at 0.5 its rows 20 to 39 fill rows 50 to 99, with red on
    // top. Zero and negative levels show nothing.
    const Case cases[] = {
        { "0.25", 25, true },   // the picture's bottom 10 rows into the bar's bottom 25
        { "1", 100, false },
        { "0.5", 50, false },
        { "0", 0, false },
        { "-0.5", 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        VolumeBar bar;
        bar.setLevelImage (levelPicture());
        bar.setBounds (0, 0, 40, 100);
        bar.setText (c.text, juce::dontSendNotification);

        const auto image = paintedComponent (bar);

        if (c.shownRows == 0)
        {
            EXPECT_TRUE (inkBounds (image, image.getBounds(), 0).isEmpty());
            continue;
        }

        EXPECT_EQ (inkBounds (image, image.getBounds(), 0), juce::Rectangle<int> (0, 100 - c.shownRows, 40, c.shownRows));
        EXPECT_EQ (inkRows (image, 20), std::make_pair (100 - c.shownRows, 99));
        EXPECT_TRUE (isClose (image.getPixelAt (20, 98), blue));
        // Sampled one row below the top of the meter, to keep off its outermost row.
        EXPECT_EQ (isClose (image.getPixelAt (20, 101 - c.shownRows), blue), c.allBlue);
        EXPECT_TRUE (isClose (image.getPixelAt (39, 99), blue));
    }
}

TEST (VolumeBar, BoundsWithImageResizeRescalesThePictureToTheBar)
{
    VolumeBar bar;
    bar.setLevelImage (levelPicture());
    bar.setBoundsWithImageResize (5, 6, 20, 80);

    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (5, 6, 20, 80));
    // The stored picture itself has been rescaled, from 10 x 40 to 20 x 80, so its blue quarter
    // now starts at row 60.
    const auto& picture = bar.getLookAndFeelLocal().getLevelImage();
    ASSERT_EQ (picture.getBounds(), juce::Rectangle<int> (0, 0, 20, 80));
    EXPECT_TRUE (isClose (picture.getPixelAt (10, 10), red));
    EXPECT_TRUE (isClose (picture.getPixelAt (10, 75), blue));

    // Picture and bar now match: a level of 0.5 shows the picture's bottom half unscaled.
    bar.setLevel (0.5f, juce::dontSendNotification);
    const auto image = paintedComponent (bar);

    // Rows 40 and 79 are the ends of the shown half, 59 and 60 the two sides of the colour change.
    // Equality without tolerance holds because no scaling takes place.
    for (const int y : { 40, 59, 60, 79 })
        EXPECT_EQ (image.getPixelAt (10, y), picture.getPixelAt (10, y)) << y;

    EXPECT_TRUE (isBlank (image.getPixelAt (10, 39)));
}
