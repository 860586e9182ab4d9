#include "kit/util/Translation.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{

void installTranslation (const char* catalogueText)
{
    LocalisedStrings::setCurrentMappings (
        new LocalisedStrings (String::fromUTF8 (catalogueText), false));
}

const char* catalogueForDisplayLanguage (const String& displayLanguage, const char* defaultText,
                                         const char* simplifiedText, const char* traditionalText)
{
    for (auto* code : { "zh-HK", "zh-TW", "zh-MO" })
        if (displayLanguage == code)
            return traditionalText;

    for (auto* code : { "zh-SG", "zh-CN" })
        if (displayLanguage == code)
            return simplifiedText;

    return defaultText;
}

void setTranslationForDisplayLanguage (const String& displayLanguage, const char* defaultText,
                                       const char* simplifiedText, const char* traditionalText)
{
    installTranslation (catalogueForDisplayLanguage (displayLanguage, defaultText,
                                                     simplifiedText, traditionalText));
    LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (defaultTypefaceName());
}

void setTranslationForSystemLanguage (const char* defaultText, const char* simplifiedText,
                                      const char* traditionalText)
{
    setTranslationForDisplayLanguage (SystemStats::getDisplayLanguage(), defaultText,
                                      simplifiedText, traditionalText);
}

static bool canDrawChinese (const String& typefaceName)
{
    auto typeface = Typeface::createSystemTypefaceFor (Font (typefaceName, 12.0f, Font::plain));

    if (typeface == nullptr || typeface->getName() != typefaceName)
        return false;

    // The freetype typefaces number their glyphs by character; a missing character is
    // either left out or replaced, so ask for the character itself and a real outline.
    constexpr juce_wchar zhong = 0x4e2d;
    Array<int> glyphs;
    Array<float> offsets;
    typeface->getGlyphPositions (String::charToString (zhong), glyphs, offsets);

    Path outline;
    return glyphs.size() == 1 && glyphs[0] == (int) zhong
        && typeface->getOutlineForGlyph (glyphs[0], outline) && ! outline.isEmpty();
}

static String findDefaultTypefaceName()
{
    const auto installed = Font::findAllTypefaceNames();

    if (installed.contains ("SimSun"))
        return "SimSun";

    // Well-known CJK families first, so the choice does not depend on font list order.
    for (auto* preferred : { "Droid Sans Fallback", "WenQuanYi Micro Hei", "Noto Sans CJK SC",
                             "Source Han Sans SC", "AR PL UMing CN" })
        if (installed.contains (preferred) && canDrawChinese (preferred))
            return preferred;

    for (auto& name : installed)
        if (canDrawChinese (name))
            return name;

    return "SimSun";
}

String defaultTypefaceName()
{
    static const String name = findDefaultTypefaceName();
    return name;
}

} // namespace juce
