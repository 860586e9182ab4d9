#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/// The program's default look: LookAndFeel_V4 in the given colour scheme, whose texts
/// without a typeface of their own are drawn in ::defaultTypeface() (kit/util/Translation.h), which can show
/// Chinese, even when that font is one the framework's font list does not offer by name.
/// The font is looked for when the first such text is drawn, not when the look is made;
/// without one, those texts keep the framework's default typeface.
class DefaultLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    explicit DefaultLookAndFeel (juce::LookAndFeel_V4::ColourScheme scheme);

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DefaultLookAndFeel)
};
