#include "device/DeviceWriteLock.h"

#include "update/Sha256.h"

juce::String DeviceWriteLock::lockNameFor (const juce::String& devicePath)
{
    const juce::String prefix ("device-updater-");
    juce::String name (prefix);

    for (auto c : devicePath)
    {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.')
            name << juce::String::charToString (c);
        else
            name << "_" << juce::String::toHexString ((int) c).paddedLeft ('0', 6);
    }

    if (name.length() <= maxNameLength)
        return name;

    // "_s" never starts an escape (its digits are hex), so no escaped name takes this form.
    const auto utf8 = devicePath.toUTF8();
    return prefix + "_sha256-" + Sha256::of (utf8.getAddress(), utf8.sizeInBytes() - 1);
}
