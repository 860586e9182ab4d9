#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/// The program's default look: LookAndFeel_V4 in the given colour scheme, whose texts
/// without a typeface of their own are drawn in juce::defaultTypeface(), which can show
/// Chinese, even when that font is one the framework's font list does not offer by name.
class DefaultLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    explicit DefaultLookAndFeel (juce::LookAndFeel_V4::ColourScheme scheme);

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

private:
    juce::Typeface::Ptr chineseTypeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DefaultLookAndFeel)
};
