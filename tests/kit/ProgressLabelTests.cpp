/*
 * Paints a ProgressLabel into an off-screen image and judges it by its pixels: the width and
 * colour of the bar for a given text, the rounded ends, the default colours and the look-and-feel
 * in use. The paint helper sets text and bounds and renders; the two pixel helpers then search the
 * image it returns. Because each test colour fills a single channel, a blended edge pixel can
 * still be assigned to the track or the bar.
 */
#include "kit/widgets/ProgressLabel.h"

#include <gtest/gtest.h>

namespace
{
// Three colours told apart by one channel each: track red, bar green, third colour blue.
const juce::Colour track (0xffff0000);
const juce::Colour bar (0xff00ff00);
const juce::Colour third (0xff0000ff);

/// The label painted the way its parent would paint it.
juce::Image paint (ProgressLabel& label, const juce::String& text, int width = 200, int height = 20)
{
    label.setText (text, juce::dontSendNotification);
    label.setBounds (0, 0, width, height);
    // The image starts fully transparent, so a pixel the label never touched keeps alpha 0; the
    // rounding test relies on that.
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    label.paintEntireComponent (g, true);
    return image;
}

/// Pixels on the middle row whose strongest channel is the given colour's.
int countOnMiddleRow (const juce::Image& image, juce::Colour colour)
{
    // Gives 0 for red, 1 for green and 2 for the rest, so black also comes out as 2. Without the
    // alpha check below, unpainted pixels would count as blue.
    const auto dominant = [] (juce::Colour c)
    {
        const auto r = c.getRed(), g = c.getGreen(), b = c.getBlue();
        return r > g && r > b ? 0 : (g > b ? 1 : 2);
    };

    int count = 0;
    for (int x = 0; x < image.getWidth(); ++x)
    {
        const auto c = image.getPixelAt (x, image.getHeight() / 2);
        count += (c.getAlpha() > 0 && dominant (c) == dominant (colour)) ? 1 : 0;
    }
    return count;
}

// Stricter than countOnMiddleRow: a trace of the colour's green or blue anywhere in the image is
// enough. Red is not looked at, so asking for the track colour would give false.
bool anyPixelHasChannelOf (const juce::Image& image, juce::Colour colour)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if ((colour.getGreen() != 0 && c.getGreen() != 0) || (colour.getBlue() != 0 && c.getBlue() != 0))
                return true;
        }
    return false;
}

struct BarCase
{
    const char* text;
    int barWidth;       // on a 200 x 20 label
    juce::Colour barColour;
};

// GoogleTest finds this by argument-dependent lookup and prints the text of a failing case instead
// of the struct's raw bytes.
void PrintTo (const BarCase& c, std::ostream* os) { *os << "\"" << c.text << "\""; }

class ProgressLabelBarTest : public testing::TestWithParam<BarCase> {};
} // namespace

TEST_P (ProgressLabelBarTest, DrawsTrackAndBarForTheText)
{
    const auto& c = GetParam();
    ProgressLabel label (track, bar, third);
    const auto image = paint (label, c.text);

    EXPECT_EQ (countOnMiddleRow (image, c.barColour), c.barWidth);
    EXPECT_EQ (countOnMiddleRow (image, track), 200 - c.barWidth) << "the track shows beside the bar";

    if (c.barWidth == 0)
    {
        EXPECT_FALSE (anyPixelHasChannelOf (image, bar)) << "no bar and no text";
        EXPECT_FALSE (anyPixelHasChannelOf (image, third));
    }
}

// The number is a percentage of the width: "25" fills 50 of 200 pixels and "250" stops at 200.
// Text that is no number counts as 0, and "-5" fills the whole label with the third colour.
INSTANTIATE_TEST_SUITE_P (Texts, ProgressLabelBarTest,
    testing::Values (BarCase { "25", 50, bar },
                     BarCase { "100", 200, bar },
                     BarCase { "250", 200, bar },
                     BarCase { "0", 0, bar },
                     BarCase { "", 0, bar },
                     BarCase { "abc", 0, bar },
                     BarCase { "-5", 200, third }),
    [] (const auto& p)
    {
        // Test names may hold only letters, digits and underscores, so "-5" becomes Text_m5 and
        // the empty text Text_empty.
        const juce::String text (p.param.text);
        return "Text_" + (text.isEmpty() ? juce::String ("empty") : text.replaceCharacter ('-', 'm')).toStdString();
    });

TEST (ProgressLabel, TrackAndBarAreRoundedToHalfTheHeight)
{
    ProgressLabel label (track, bar, third);
    const auto image = paint (label, "25");

    // Pixel (4, 0) is the tight case: its nearest corner (5, 1) is about 10.3 from the arc's
    // centre (10, 10), just beyond the radius of 10.
    for (auto [x, y] : { std::pair { 0, 0 }, { 199, 0 }, { 0, 19 }, { 199, 19 }, { 4, 0 }, { 195, 19 } })
        EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << "outside the track's radius-10 ends at " << x << "," << y;

    EXPECT_EQ (image.getPixelAt (100, 0), track) << "straight edge between the ends";
    EXPECT_EQ (image.getPixelAt (10, 1), bar) << "inside the bar's left end";
    EXPECT_EQ (image.getPixelAt (47, 10), bar);
    EXPECT_EQ (image.getPixelAt (48, 2), track) << "the bar's right end is round: the track shows at its corner";
    EXPECT_EQ (image.getPixelAt (52, 10), track);
}

TEST (ProgressLabel, DefaultColoursAreRedTrackGreenBarBlueThird)
{
    ProgressLabel label;
    EXPECT_EQ (label.findColour (juce::Label::backgroundColourId), track);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), bar);
    EXPECT_EQ (label.findColour (juce::TextEditor::highlightColourId), third);

    const auto half = paint (label, "50");
    EXPECT_EQ (half.getPixelAt (50, 10), bar);
    EXPECT_EQ (half.getPixelAt (150, 10), track);
    EXPECT_EQ (paint (label, "-1").getPixelAt (100, 10), third);
}

TEST (ProgressLabel, DrawsWithItsOwnLookWhateverItsParentUses)
{
    juce::LookAndFeel_V4 parentLook;
    juce::Component parent;
    parent.setLookAndFeel (&parentLook);

    {
        ProgressLabel label (track, bar, third);
        parent.addAndMakeVisible (label);
        // Without a look of its own, the label would be given the parent's here.
        EXPECT_NE (dynamic_cast<ProgressLabel::CustomLookAndFeel*> (&label.getLookAndFeel()), nullptr);
        EXPECT_EQ (countOnMiddleRow (paint (label, "50"), bar), 100);
    }

    parent.setLookAndFeel (nullptr);
}
