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

// Never asked: mayOpenDeviceNode allows every node.
NodeAccessProblem nodeAccessProblem (const juce::String&, const juce::File&)
{
    return NodeAccessProblem::ruleMissing;
}
