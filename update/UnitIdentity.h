#pragma once

#include "device/HidDeviceDescription.h"

/// Telling one unit from another across its restarts. A node path names a unit only until it
/// is unplugged or restarts: the system may then give it another node, and give its node to
/// another unit. The USB port it is plugged into and its serial number stay with the unit.
namespace UnitIdentity
{
    /// Whether `candidate` may be the unit `known` was: never when both have serials and they
    /// differ; by the port when both have one; else by the serial when `known` has one; and
    /// only when `known` has neither, by the node path.
    bool maybeSameUnit (const HidDeviceDescription& known, const HidDeviceDescription& candidate);

    /// The index of the one device among `candidates` that is the unit `known` was (see
    /// maybeSameUnit; of several, the one at the same node), or -1 when none is, or several
    /// are and none is at that node.
    int findSameUnit (const HidDeviceDescription& known, const juce::Array<HidDeviceDescription>& candidates);

    /// A key that stays with the unit, for keeping units apart in a set: "port:1-2.3", else
    /// "serial:TEXT", else "path:/dev/hidraw3".
    juce::String keyOf (const HidDeviceDescription& device);
}
