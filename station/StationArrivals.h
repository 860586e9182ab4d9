#pragma once

#include "device/HidDeviceDescription.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <set>
#include <vector>

/**
    Which units a station takes, look after look: a unit is taken once per arrival and, once
    its result is known (done), not again until it has been unplugged. A unit is known by
    UnitIdentity::keyOf (its port, else its serial, else its node), so one that restarts at
    another node after its update is the same unit. A serial that two present units share is
    no identity (keyOf gives their nodes then); a unit already known under the key it had
    before another unit with its serial came or went keeps that key at the same node (keyFor),
    so it is not taken for a new unit because another arrived or left.

    The settle time: for that long after a unit is first seen, a unit that cannot be opened or
    does not answer yet may be tried again instead of being given a verdict (isSettling).

    Both stations (the console's and the window's) keep one. Message thread only; no I/O.
*/
class StationArrivals final
{
public:
    explicit StationArrivals (int settleSeconds = 0);

    /// The unit the station is busy with under `key` (asked for its version or being
    /// written), or null.
    using InHand = std::function<const HidDeviceDescription* (const juce::String& key)>;

    struct Arrival
    {
        juce::String key;
        HidDeviceDescription unit;
    };

    struct Look
    {
        std::vector<Arrival> arrived;                ///< to be taken now, under their keys
        std::vector<HidDeviceDescription> left;      ///< done units that are gone: taken again when they return
        std::set<juce::String> present;              ///< the keys of every unit that fits now
    };

    /// The units that fit now; a unit the station is still busy with (`inHand`) is neither
    /// arrived nor left. `now` in milliseconds (juce::Time::getMillisecondCounter).
    Look look (const juce::Array<HidDeviceDescription>& present, const InHand& inHand, juce::uint32 now);

    /// The key under which the station knows `unit` (see the class comment).
    juce::String keyFor (const HidDeviceDescription& unit, const InHand& inHand) const;

    /// The unit's result is known (or it was turned away): not taken again while it stays.
    void done (const HidDeviceDescription& unit);

    /// The unit was first seen less than the settle time before `now`.
    bool isSettling (const juce::String& key, juce::uint32 now) const;

private:
    const juce::uint32 settleMs;
    std::map<juce::String, HidDeviceDescription> doneUnits;   ///< by key: done since they arrived
    std::map<juce::String, juce::uint32> firstSeen;           ///< by key: since it arrived
};
