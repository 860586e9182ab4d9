// Which units a station takes, look after look.

#include "station/StationArrivals.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

HidDeviceDescription unitAt (const char* path, const char* port, const char* serial)
{
    HidDeviceDescription unit;
    unit.path = path;
    unit.port = port;
    unit.serial = serial;
    return unit;
}

/// The paths, sorted: the order of a look is not part of its contract.
juce::StringArray pathsOf (const std::vector<HidDeviceDescription>& units)
{
    juce::StringArray paths;

    for (auto& unit : units)
        paths.add (unit.path);

    paths.sort (false);
    return paths;
}

juce::StringArray pathsOf (const std::vector<StationArrivals::Arrival>& arrivals)
{
    std::vector<HidDeviceDescription> units;

    for (auto& arrival : arrivals)
        units.push_back (arrival.unit);

    return pathsOf (units);
}

const auto nothingInHand = [] (const juce::String&) -> const HidDeviceDescription* { return nullptr; };

} // namespace

TEST (StationArrivals, TakesEachUnitOncePerArrival)
{
    const auto a = unitAt ("/dev/hidraw1", "1-2.1", "A");
    const auto aAgain = unitAt ("/dev/hidraw7", "1-2.1", "A");   // after its restart, at another node
    const auto b = unitAt ("/dev/hidraw2", "", "B");
    const auto c = unitAt ("/dev/hidraw3", "", "");

    StationArrivals arrivals;
    std::map<juce::String, HidDeviceDescription> inHand;
    const auto busy = [&inHand] (const juce::String& key) -> const HidDeviceDescription*
    {
        const auto unit = inHand.find (key);
        return unit != inHand.end() ? &unit->second : nullptr;
    };

    struct Step
    {
        const char* what;
        juce::Array<HidDeviceDescription> present;
        juce::StringArray arrived;
        juce::StringArray left;
        std::function<void()> then;
    };

    const Step steps[] {
        { "two arrive", { a, b }, { "/dev/hidraw1", "/dev/hidraw2" }, {}, [&] { inHand = { { "port:1-2.1", a }, { "serial:B", b } }; } },
        { "in hand: not taken again", { a, b }, {}, {}, [&] { arrivals.done (a); arrivals.done (b); inHand.clear(); } },
        { "done: not taken again while present", { a, b, c }, { "/dev/hidraw3" }, {}, [&] { arrivals.done (c); } },
        { "a restarts at another node: the same unit", { aAgain, b, c }, {}, {}, {} },
        { "b unplugged", { aAgain, c }, {}, { "/dev/hidraw2" }, {} },
        { "b plugged in again: taken again", { aAgain, b, c }, { "/dev/hidraw2" }, {}, {} },
        { "twice in one look (two interfaces): taken once", { b, b }, { "/dev/hidraw2" }, { "/dev/hidraw1", "/dev/hidraw3" }, {} },
    };

    for (auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        const auto seen = arrivals.look (step.present, busy, 0);
        EXPECT_EQ (pathsOf (seen.arrived), step.arrived);
        EXPECT_EQ (pathsOf (seen.left), step.left);

        if (step.then)
            step.then();
    }
}

TEST (StationArrivals, SettlesForItsTimeFromTheFirstSight)
{
    const auto a = unitAt ("/dev/hidraw1", "1-2.1", "A");
    StationArrivals arrivals (5);

    arrivals.look ({ a }, nothingInHand, 1000);
    arrivals.look ({ a }, nothingInHand, 4000);   // seen again: the time runs from the first sight

    struct Case { juce::uint32 now; bool settling; };
    const Case cases[] { { 1000, true }, { 5999, true }, { 6000, false }, { 60000, false } };

    for (auto& c : cases)
        EXPECT_EQ (arrivals.isSettling ("port:1-2.1", c.now), c.settling) << c.now;

    EXPECT_FALSE (arrivals.isSettling ("port:9-9", 1000)) << "never seen";

    // Gone and back: a new arrival, a new settle time.
    arrivals.look ({}, nothingInHand, 7000);
    arrivals.look ({ a }, nothingInHand, 8000);
    EXPECT_TRUE (arrivals.isSettling ("port:1-2.1", 12999));

    StationArrivals none;
    none.look ({ a }, nothingInHand, 1000);
    EXPECT_FALSE (none.isSettling ("port:1-2.1", 1000)) << "no settle time";
}

TEST (StationArrivals, AUnitKeepsItsKeyWhenAnotherWithItsSerialComesOrGoes)
{
    const auto alone = unitAt ("/dev/hidraw1", "", "000000000000");
    auto shared = alone;
    shared.serialShared = true;   // as the search marks it once another unit gives the serial
    auto other = unitAt ("/dev/hidraw2", "", "000000000000");
    other.serialShared = true;

    StationArrivals arrivals;
    const auto first = arrivals.look ({ alone }, nothingInHand, 0);
    ASSERT_EQ (first.arrived.size(), 1u);
    EXPECT_EQ (first.arrived[0].key, "serial:000000000000");
    arrivals.done (alone);

    // The other arrives: the serial is shared now, yet the first unit is the one done at its node.
    const auto both = arrivals.look ({ shared, other }, nothingInHand, 0);
    EXPECT_EQ (pathsOf (both.arrived), juce::StringArray ({ "/dev/hidraw2" }));
    EXPECT_EQ (both.arrived[0].key, "path:/dev/hidraw2");
    EXPECT_EQ (both.present, (std::set<juce::String> { "serial:000000000000", "path:/dev/hidraw2" }));
    arrivals.done (other);

    // The other leaves: the first is still not taken again.
    const auto back = arrivals.look ({ alone }, nothingInHand, 0);
    EXPECT_TRUE (back.arrived.empty());
    EXPECT_EQ (pathsOf (back.left), juce::StringArray ({ "/dev/hidraw2" }));

    // In hand under its first key, it is not taken either.
    StationArrivals busy;
    busy.look ({ alone }, nothingInHand, 0);
    const auto inHand = [&alone] (const juce::String& key) { return key == "serial:000000000000" ? &alone : nullptr; };
    EXPECT_TRUE (busy.look ({ shared, other }, inHand, 0).arrived.size() == 1);
    EXPECT_EQ (busy.keyFor (shared, inHand), "serial:000000000000");
}
