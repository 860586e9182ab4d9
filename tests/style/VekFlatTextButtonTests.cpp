/*
 * Checks that VekFlatTextButton turns its constructor arguments into name, text and tooltip, and
 * that it paints pixel for pixel like a plain juce::TextButton under CustomLookAndFeel.
 */
#include "style/CustomLookAndFeel.h"
#include "style/VekFlatTextButton.h"

#include <gtest/gtest.h>

TEST (VekFlatTextButton, ConstructorsSetNameTextAndTooltip)
{
    struct Case { std::unique_ptr<VekFlatTextButton> button; const char* name; const char* tooltip; };
    // Components cannot be copied, so the table holds each button through a unique_ptr.
    Case cases[] = {
        { std::make_unique<VekFlatTextButton>(), "", "" },
        { std::make_unique<VekFlatTextButton> ("Start Update"), "Start Update", "" },
        { std::make_unique<VekFlatTextButton> ("Refresh", "Search for the device again"), "Refresh", "Search for the device again" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.button->getName(), juce::String (c.name));
        EXPECT_EQ (c.button->getButtonText(), juce::String (c.name)) << "the text is the name, as for juce::TextButton";
        EXPECT_EQ (c.button->getTooltip(), juce::String (c.tooltip));
    }
}

TEST (VekFlatTextButton, PaintsLikeATextButtonWithTheStyleLook)
{
    CustomLookAndFeel look;
    VekFlatTextButton flat;
    juce::TextButton plain;

    const auto render = [&look] (juce::TextButton& button)
    {
        button.setButtonText ("Select File...");
        button.setLookAndFeel (&look);
        button.setBounds (0, 0, 120, 33);
        juce::Image image (juce::Image::ARGB, 120, 33, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        button.paintEntireComponent (g, true);
        // Detaches the look again, so neither button still refers to it when the locals are
        // destroyed.
        button.setLookAndFeel (nullptr);
        return image;
    };

    const auto flatImage = render (flat);
    const auto plainImage = render (plain);

    // These two checks show that the button was really drawn. Without them two blank images would
    // pass the comparison below as well.
    EXPECT_EQ (flatImage.getPixelAt (0, 0).getAlpha(), 0) << "rounded corner";
    EXPECT_EQ (flatImage.getPixelAt (60, 2).getAlpha(), 255) << "flat fill";

    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ (flatImage.getPixelAt (x, y), plainImage.getPixelAt (x, y)) << x << "," << y;
}
