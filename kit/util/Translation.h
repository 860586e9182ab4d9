#pragma once

#include <juce_graphics/juce_graphics.h>

namespace juce
{

/// Builds a catalogue from a NUL-terminated UTF-8 catalogue text, keys case-sensitive,
/// and installs it as the process-wide current mappings (the previous one is destroyed).
void installTranslation (const char* catalogueText);

/// Picks one of the three catalogue texts for a display language code:
/// "zh-HK", "zh-TW", "zh-MO" -> traditional; "zh-SG", "zh-CN" -> simplified; anything
/// else (a bare "zh" or a script subtag included) -> the default text. Exact, case-sensitive.
const char* catalogueForDisplayLanguage (const String& displayLanguage, const char* defaultText,
                                         const char* simplifiedText, const char* traditionalText);

/// Installs the catalogue that the system's display language selects and sets the
/// default look-and-feel's sans-serif typeface to `defaultTypefaceName()`.
void setTranslationForSystemLanguage (const char* defaultText, const char* simplifiedText,
                                      const char* traditionalText);

/// Same, with the display language given instead of asked from the system.
void setTranslationForDisplayLanguage (const String& displayLanguage, const char* defaultText,
                                       const char* simplifiedText, const char* traditionalText);

/// "SimSun" when it is installed; otherwise the first installed typeface that can draw
/// Chinese, so that Chinese texts never show as empty boxes; "SimSun" when none can.
/// The system's font list is read once per process.
String defaultTypefaceName();

} // namespace juce
