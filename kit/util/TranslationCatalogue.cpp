/*
 * Picks one of three catalogue texts by exact match on a language code and, as a separate step,
 * installs a text as the process's mappings; choosing installs nothing and only hands back one of
 * its own arguments.
 */
#include "kit/util/TranslationCatalogue.h"

void installTranslation (const char* catalogueText)
{
    juce::LocalisedStrings::setCurrentMappings (
        new juce::LocalisedStrings (juce::String::fromUTF8 (catalogueText), false));
}

const char* catalogueForDisplayLanguage (const juce::String& displayLanguage, const char* defaultText,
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
