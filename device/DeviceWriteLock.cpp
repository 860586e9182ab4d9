#include "device/DeviceWriteLock.h"

juce::File DeviceWriteLock::lockFileFor (const juce::String& devicePath)
{
    juce::String name;

    for (auto c : devicePath)
    {
        if (juce::CharacterFunctions::isLetterOrDigit (c) && c < 128)
            name << juce::String::charToString (c);
        else if (c == '-' || c == '.')
            name << juce::String::charToString (c);
        else
            name << "_" << juce::String::toHexString ((int) c);
    }

    return lockFolder().getChildFile (name + ".lock");
}
