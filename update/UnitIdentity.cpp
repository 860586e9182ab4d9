#include "update/UnitIdentity.h"

bool UnitIdentity::maybeSameUnit (const HidDeviceDescription& known, const HidDeviceDescription& candidate)
{
    if (known.serial.isNotEmpty() && candidate.serial.isNotEmpty() && known.serial != candidate.serial)
        return false;

    if (known.port.isNotEmpty() && candidate.port.isNotEmpty())
        return known.port == candidate.port;

    if (known.serial.isNotEmpty())
        return known.serial == candidate.serial;

    if (known.port.isNotEmpty())
        return false;

    return known.path == candidate.path;
}

int UnitIdentity::findSameUnit (const HidDeviceDescription& known, const juce::Array<HidDeviceDescription>& candidates)
{
    int found = -1;
    int matches = 0;

    for (int i = 0; i < candidates.size(); ++i)
    {
        if (! maybeSameUnit (known, candidates.getReference (i)))
            continue;

        if (candidates.getReference (i).path == known.path)
            return i;

        found = i;
        ++matches;
    }

    return matches == 1 ? found : -1;
}

juce::String UnitIdentity::keyOf (const HidDeviceDescription& device)
{
    if (device.port.isNotEmpty())
        return "port:" + device.port;

    if (device.serial.isNotEmpty())
        return "serial:" + device.serial;

    return "path:" + device.path;
}
