/*
 * Cuts a locale name into language and region by plain substring searches, without checking that
 * either is a known code.
 */
#include "kit/util/UserLocale.h"

UserLocale UserLocale::fromName (const juce::String& localeName)
{
    const auto name = localeName.upToFirstOccurrenceOf ("@", false, false)
                                .upToFirstOccurrenceOf (".", false, false);

    const auto language = name.upToFirstOccurrenceOf ("_", false, false);

    if (language == "C" || language == "POSIX")
        return {};

    // With no underscore this search finds nothing and the region stays empty.
    return { language, name.fromFirstOccurrenceOf ("_", false, false) };
}
