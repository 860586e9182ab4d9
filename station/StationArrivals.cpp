/*
 * Compares each look at the connected units with what is remembered from earlier looks. look()
 * gives every unit a key, forgets the keys that are gone, and reports as arrived those neither
 * done nor in hand. A unit reported but not then put in hand or passed to done() is reported again
 * by the next look.
 */
#include "station/StationArrivals.h"

#include "update/UnitIdentity.h"

#include <set>

StationArrivals::StationArrivals (int settleSeconds)
    : settleMs ((juce::uint32) juce::jmax (0, settleSeconds) * 1000u)
{
}

juce::String StationArrivals::keyFor (const HidDeviceDescription& unit, const InHand& inHand) const
{
    const auto own = UnitIdentity::keyOf (unit);

    if (unit.port.isNotEmpty() || doneUnits.count (own) != 0 || inHand (own) != nullptr)
        return own;

    // The same path is required because a serial key alone may belong to another unit with that
    // serial.
    for (const auto& other : { "path:" + unit.path, "serial:" + unit.serial })
    {
        const auto done = doneUnits.find (other);
        const auto* known = done != doneUnits.end() ? &done->second : inHand (other);

        if (known != nullptr && known->path == unit.path)
            return other;
    }

    return own;
}

StationArrivals::Look StationArrivals::look (const juce::Array<HidDeviceDescription>& present, const InHand& inHand, juce::uint32 now)
{
    Look seen;
    std::vector<Arrival> keyed;

    for (auto& unit : present)
    {
        keyed.push_back ({ keyFor (unit, inHand), unit });
        seen.present.insert (keyed.back().key);
    }

    // Absent units lose their first-seen time, so a returning one settles afresh.
    const auto& keys = seen.present;

    for (auto unit = firstSeen.begin(); unit != firstSeen.end();)
        unit = keys.count (unit->first) != 0 ? std::next (unit) : firstSeen.erase (unit);

    for (auto unit = doneUnits.begin(); unit != doneUnits.end();)
    {
        if (keys.count (unit->first) != 0)
        {
            ++unit;
            continue;
        }

        seen.left.push_back (unit->second);
        unit = doneUnits.erase (unit);
    }

    std::set<juce::String> taken;   // a unit seen twice in one look (two interfaces) is taken once

    for (auto& [key, unit] : keyed)
    {
        // emplace leaves an existing time alone, so later looks don't prolong the settling.
        firstSeen.emplace (key, now);

        if (doneUnits.count (key) == 0 && inHand (key) == nullptr && taken.insert (key).second)
            seen.arrived.push_back ({ key, unit });
    }

    return seen;
}

void StationArrivals::done (const HidDeviceDescription& unit)
{
    doneUnits[UnitIdentity::keyOf (unit)] = unit;
}

bool StationArrivals::isSettling (const juce::String& key, juce::uint32 now) const
{
    const auto seen = firstSeen.find (key);
    // Unsigned subtraction survives the counter's wrap: first seen at 4294967290 and now 10 gives
    // 16 ms.
    return seen != firstSeen.end() && now - seen->second < settleMs;
}
