#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A general look whose button and label fonts follow the component's height: a text
    button's font is 0.7 of the button's height, a label's 0.7 of the height each of its
    lines gets. Fonts use the default typeface, or the one loaded with setFontFromData.
    Labels draw their text from 7 % of their height down, inside a 1-pixel outline.
    Everything else is LookAndFeel_V3's.
*/
class CustomLookAndFeel_V1 : public juce::LookAndFeel_V3
{
public:
    CustomLookAndFeel_V1() = default;
    ~CustomLookAndFeel_V1() override = default;

    /** Makes the font in `fontFileData` (a TrueType or OpenType file in memory) the font of
        buttons and labels. The data is copied. Returns false, changing nothing, when `size`
        is 0 or the data holds no usable font.
    */
    bool setFontFromData (const void* fontFileData, size_t size);

    /// Font height of a label of `labelHeight` pixels with `text`: the height of one line
    /// (whole pixels, one line more per line feed) x 0.7.
    float labelFontHeight (const juce::String& text, int labelHeight) const noexcept;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;

    juce::Font getLabelFont (juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;

private:
    juce::Font fontOfHeight (float height) const;

    juce::Typeface::Ptr typeface;
    std::unique_ptr<juce::Font> font;
    float fontFactor = 0.7f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel_V1)
};
