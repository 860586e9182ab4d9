/*
 * Decides which HID interfaces belong to one unit and whether a device seen now is one seen
 * before. unitsAmong() groups interfaces, picks one for each unit and marks shared serials; the
 * other functions rely on that mark through distinctSerial(). Port comes before serial and serial
 * before node path, both in grouping and in the keys.
 */
#include "update/UnitIdentity.h"

#include <map>

bool UnitIdentity::carriesUpdaterReports (const HidDeviceDescription& device)
{
    constexpr int updaterReportBytes = 64;
    // A negative length stands for a length that is not known, and is let through rather than
    // refused.
    return device.usagePage >= 0xFF00 && (device.outputReportBytes < 0 || device.outputReportBytes == updaterReportBytes);
}

juce::String UnitIdentity::distinctSerial (const HidDeviceDescription& device)
{
    return device.serialShared ? juce::String() : device.serial;
}

juce::Array<HidDeviceDescription> UnitIdentity::unitsAmong (const juce::Array<HidDeviceDescription>& interfaces)
{
    // The interfaces of each unit, in the order the first of each came.
    std::vector<std::vector<HidDeviceDescription>> groups;
    // Maps a key to an index in `groups`, because the map sorts by key while the units must keep
    // the order they came in.
    std::map<juce::String, std::size_t> groupOf;

    for (auto& device : interfaces)
    {
        // The prefix keeps the kinds apart: a port and a serial with the same text do not fall
        // into one group.
        const auto key = device.port.isNotEmpty()   ? "port:" + device.port
                       : device.serial.isNotEmpty() ? "serial:" + device.serial
                                                    : "path:" + device.path;
        const auto found = groupOf.find (key);

        if (found != groupOf.end())
        {
            groups[found->second].push_back (device);
            continue;
        }

        groupOf.emplace (key, groups.size());
        groups.push_back ({ device });
    }

    juce::Array<HidDeviceDescription> units;

    for (auto& group : groups)
    {
        std::vector<HidDeviceDescription> updaters;

        for (auto& device : group)
            if (carriesUpdaterReports (device))
                updaters.push_back (device);

        // The first one speaks for the whole group: the key was built from the port if there was
        // one, so either all have it or none has.
        const bool onePort = group.front().port.isNotEmpty();

        if (updaters.size() > 1 && ! onePort)
        {
            // Several units with one serial and no port to tell them by.
            for (auto& device : updaters)
                units.add (device);
        }
        else
        {
            units.add (updaters.empty() ? group.front() : updaters.front());
        }
    }

    // Counted over units, not interfaces, so that a unit showing three interfaces with one serial
    // does not count as sharing it. Units with serials A, A and B get the mark on the first two
    // only.
    std::map<juce::String, int> serials;

    for (auto& unit : units)
        if (unit.serial.isNotEmpty())
            ++serials[unit.serial];

    for (auto& unit : units)
        unit.serialShared = unit.serial.isNotEmpty() && serials[unit.serial] > 1;

    return units;
}

bool UnitIdentity::maybeSameUnit (const HidDeviceDescription& known, const HidDeviceDescription& candidate)
{
    const auto knownSerial = distinctSerial (known);

    // Compares the plain serials, shared or not: even a shared one rules out a unit with another
    // serial.
    if (known.serial.isNotEmpty() && candidate.serial.isNotEmpty() && known.serial != candidate.serial)
        return false;

    if (known.port.isNotEmpty() && candidate.port.isNotEmpty())
        return known.port == candidate.port;

    if (knownSerial.isNotEmpty())
        return knownSerial == candidate.serial;

    // `known` had a port but the candidate shows none, and no distinct serial can settle it. The
    // node path is not tried, as it may have passed to another unit.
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

        // The same node settles it at once, even when others matched before.
        if (candidates.getReference (i).path == known.path)
            return i;

        found = i;
        ++matches;
    }

    // With two or more matches and none at the old node, picking one would be a guess, so none is
    // given.
    return matches == 1 ? found : -1;
}

juce::String UnitIdentity::keyOf (const HidDeviceDescription& device)
{
    if (device.port.isNotEmpty())
        return "port:" + device.port;

    if (distinctSerial (device).isNotEmpty())
        return "serial:" + device.serial;

    return "path:" + device.path;
}
