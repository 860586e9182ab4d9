// Which units a station takes, look after look.

#include "station/StationArrivals.h"

#include <gtest/gtest.h>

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

const auto nothingInHand = [] (const juce::String&) { return false; };

} // namespace

TEST (StationArrivals, TakesEachUnitOncePerArrival)
{
    const auto a = unitAt ("/dev/hidraw1", "1-2.1", "A");
    const auto aAgain = unitAt ("/dev/hidraw7", "1-2.1", "A");   // after its restart, at another node
    const auto b = unitAt ("/dev/hidraw2", "", "B");
    const auto c = unitAt ("/dev/hidraw3", "", "");

    StationArrivals arrivals;
    juce::StringArray inHand;
    const auto busy = [&inHand] (const juce::String& key) { return inHand.contains (key); };

    struct Step
    {
        const char* what;
        juce::Array<HidDeviceDescription> present;
        juce::StringArray arrived;
        juce::StringArray left;
        std::function<void()> then;
    };

    const Step steps[] {
        { "two arrive", { a, b }, { "/dev/hidraw1", "/dev/hidraw2" }, {}, [&] { inHand = { "port:1-2.1", "serial:B" }; } },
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
