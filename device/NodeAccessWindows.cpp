#include "device/NodeAccess.h"

// Windows gives every user access to HID devices; an open that fails says why itself.
bool mayOpenDeviceNode (const juce::String&)
{
    return true;
}

juce::String userGroupNames()
{
    return {};
}
