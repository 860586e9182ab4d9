/*
 * Splits a POSIX locale name, given or taken from the environment, into language and region.
 */
#include "app/UserLocale.h"

UserLocale UserLocale::fromName (const juce::String& localeName)
{
    const auto name = localeName.upToFirstOccurrenceOf ("@", false, false)
                                .upToFirstOccurrenceOf (".", false, false);

    const auto language = name.upToFirstOccurrenceOf ("_", false, false);

    if (language == "C" || language == "POSIX")
        return {};

    // "zh_TW.UTF-8" gives "zh" and "TW"; without an underscore the second part is empty.
    return { language, name.fromFirstOccurrenceOf ("_", false, false) };
}

UserLocale UserLocale::current()
{
    for (const auto* variable : { "LC_ALL", "LC_MESSAGES", "LANG" })
    {
        const auto value = juce::SystemStats::getEnvironmentVariable (variable, {});

        // The first non-empty variable decides: LC_ALL=C hides LANG=de_DE.
        if (value.isNotEmpty())
            return fromName (value);
    }

    return {};
}
