#pragma once

#include <juce_core/juce_core.h>

/** The language and region of the user's messages, as the codes locale names carry
    ("zh" and "CN" in "zh_CN.UTF-8").

    On Linux read from the locale environment rather than from JUCE's SystemStats, which
    there answers with the locale's descriptive names ("Chinese", "China"); on Windows the
    system's ISO codes of the user's locale, as SystemStats gives them.
*/
struct UserLocale
{
    juce::String language;  ///< such as "zh"; empty for the C and POSIX locales
    juce::String region;    ///< such as "CN"; empty when the locale names none

    /** Splits a locale name of the form language[_REGION][.codeset][@modifier].
        "C", "POSIX" (with any codeset) and an empty name give an empty language and region.
    */
    static UserLocale fromName (const juce::String& localeName);

    /// The locale of the messages. Linux (UserLocaleLinux.cpp): the first of LC_ALL,
    /// LC_MESSAGES and LANG that is set and not empty. Windows (UserLocaleWindows.cpp): the
    /// user's language and region codes (juce::SystemStats::getUserLanguage, getUserRegion).
    static UserLocale current();
};
