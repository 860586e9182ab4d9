#pragma once

#include <juce_core/juce_core.h>

/// One row of the language table.
struct LanguageEntry
{
    int id = 0;                           ///< item id in the language menu (1, 2, 3); 0 for no entry
    juce::String displayName;             ///< the language's own name, shown on the button and in the menu
    juce::String localePattern;           ///< language keys selecting this entry, separated by "|"
    const char* catalogueText = nullptr;  ///< built-in NUL-terminated UTF-8 catalogue; not owned
};
