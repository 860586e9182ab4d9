#pragma once

#include "device/HidDeviceDescription.h"

/// Telling one unit from another across its restarts. A node path names a unit only until it
/// is unplugged or restarts: the system may then give it another node, and give its node to
/// another unit. The USB port it is plugged into and its serial number stay with the unit.
///
/// One unit may show several HID interfaces (a keyboard collection beside the updater's own):
/// they are one target, the interface that carries the updater's reports.
///
/// A serial that two present units share (placeholders such as "000000000000" are common)
/// tells neither from the other: such a unit is known by its port, else by its node alone.
namespace UnitIdentity
{
    /// True for an interface that carries the updater's reports: a vendor-defined usage page
    /// (0xFF00 and above), as the HID layer reads it from the report descriptor, and an output
    /// report of 64 bytes without a report id (or a descriptor the system does not give).
    bool carriesUpdaterReports (const HidDeviceDescription&);

    /// The units among the interfaces that fit an image, in the order of `interfaces`. The
    /// interfaces of one unit are those at one USB port, or, where no port is known, those with
    /// one serial, unless more than one of those carries the updater's reports (then each of
    /// these is a unit of its own that shares its serial, and the others are left out, as no
    /// unit can be told to be theirs). Each unit is given as its interface that carries the
    /// updater's reports (the first of several), else its first one. A serial that two of the
    /// units have is marked shared (HidDeviceDescription::serialShared) in both.
    juce::Array<HidDeviceDescription> unitsAmong (const juce::Array<HidDeviceDescription>& interfaces);

    /// The serial as far as it tells the unit apart: empty when it is shared.
    juce::String distinctSerial (const HidDeviceDescription&);

    /// Whether `candidate` may be the unit `known` was: never when both have serials and they
    /// differ; by the port when both have one; else by the serial when `known` has one that is
    /// not shared; and only when `known` has neither, by the node path.
    bool maybeSameUnit (const HidDeviceDescription& known, const HidDeviceDescription& candidate);

    /// The index of the one device among `candidates` that is the unit `known` was (see
    /// maybeSameUnit; of several, the one at the same node), or -1 when none is, or several
    /// are and none is at that node.
    int findSameUnit (const HidDeviceDescription& known, const juce::Array<HidDeviceDescription>& candidates);

    /// A key that stays with the unit, for keeping units apart in a set: "port:1-2.3", else
    /// "serial:TEXT" (a serial that is not shared), else "path:/dev/hidraw3".
    juce::String keyOf (const HidDeviceDescription& device);
}
