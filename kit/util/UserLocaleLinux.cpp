/*
 * Takes the first non-empty of three environment variables, in that order of precedence, and
 * leaves the splitting to fromName.
 */
#include "kit/util/UserLocale.h"

UserLocale UserLocale::current()
{
    for (const auto* variable : { "LC_ALL", "LC_MESSAGES", "LANG" })
    {
        const auto value = juce::SystemStats::getEnvironmentVariable (variable, {});

        if (value.isNotEmpty())
            return fromName (value);
    }

    return {};
}
