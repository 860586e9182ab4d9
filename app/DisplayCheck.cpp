/*
 * Fills the DISPLAY value into the translated text of a problem key.
 */
#include "app/DisplayCheck.h"

juce::String DisplayCheck::startFailureLine (const juce::String& problemKey)
{
    return juce::translate (problemKey).replace ("{display}", juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}));
}
