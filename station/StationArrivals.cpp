#include "station/StationArrivals.h"

#include "update/UnitIdentity.h"

#include <set>

StationArrivals::StationArrivals (int settleSeconds)
    : settleMs ((juce::uint32) juce::jmax (0, settleSeconds) * 1000u)
{
}

StationArrivals::Look StationArrivals::look (const juce::Array<HidDeviceDescription>& present,
                                             const std::function<bool (const juce::String&)>& inHand, juce::uint32 now)
{
    std::set<juce::String> keys;

    for (auto& unit : present)
        keys.insert (UnitIdentity::keyOf (unit));

    Look seen;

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

    for (auto& unit : present)
    {
        const auto key = UnitIdentity::keyOf (unit);
        firstSeen.emplace (key, now);

        if (doneUnits.count (key) == 0 && ! inHand (key) && taken.insert (key).second)
            seen.arrived.push_back (unit);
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
    return seen != firstSeen.end() && now - seen->second < settleMs;
}
