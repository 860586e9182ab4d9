#include "app/DisplayCheck.h"

juce::String DisplayCheck::startFailureLine (const juce::String& problem)
{
    return "Device Updater: no display could be opened (" + problem
         + "); device-updater-cli does the same work without one.";
}
