/*
 * Swaps the default sans-serif typeface for the program's own and leaves other fonts to
 * LookAndFeel_V4.
 */
#include "style/DefaultLookAndFeel.h"

#include "kit/util/Translation.h"

DefaultLookAndFeel::DefaultLookAndFeel (juce::LookAndFeel_V4::ColourScheme scheme)
    : juce::LookAndFeel_V4 (scheme)
{
}

juce::Typeface::Ptr DefaultLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    const bool usesDefaultSans = font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName()
                              || font.getTypefaceName() == ::defaultTypefaceName();

    if (usesDefaultSans)
        if (auto typeface = ::defaultTypeface())
            return typeface;

    // Also reached by a default font when defaultTypeface has nothing to give.
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}
