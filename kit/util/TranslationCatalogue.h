#pragma once

#include <juce_core/juce_core.h>

/// Builds a catalogue from a NUL-terminated UTF-8 catalogue text, keys case-sensitive,
/// and installs it as the process-wide current mappings (the previous one is destroyed).
void installTranslation (const char* catalogueText);

/// Picks one of the three catalogue texts for a display language code:
/// "zh-HK", "zh-TW", "zh-MO" -> traditional; "zh-SG", "zh-CN" -> simplified; anything
/// else (a bare "zh" or a script subtag included) -> the default text. Exact, case-sensitive.
const char* catalogueForDisplayLanguage (const juce::String& displayLanguage, const char* defaultText,
                                         const char* simplifiedText, const char* traditionalText);
