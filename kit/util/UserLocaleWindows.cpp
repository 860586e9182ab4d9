/*
 * Passes on the two codes that JUCE reports, with no splitting by fromName.
 */
#include "kit/util/UserLocale.h"

UserLocale UserLocale::current()
{
    return { juce::SystemStats::getUserLanguage(), juce::SystemStats::getUserRegion() };
}
