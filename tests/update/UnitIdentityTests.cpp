// Which fitting interfaces are one unit, and when a serial tells a unit apart.

#include "update/UnitIdentity.h"

#include <gtest/gtest.h>

namespace
{

/// An interface: path, port, serial, usage page.
HidDeviceDescription interfaceOf (const char* path, const char* port, const char* serial, juce::uint16 usagePage = 0xFF00)
{
    // The default usage page stands for the updater's own interface in the cases below; a keyboard
    // collection passes its page instead.
    HidDeviceDescription d;
    d.path = path;
    d.port = port;
    d.serial = serial;
    d.usagePage = usagePage;
    return d;
}

/// "path" of each unit, with "*" after one whose serial is marked shared.
juce::StringArray shown (const juce::Array<HidDeviceDescription>& units)
{
    // Path and mark go into one string, so a single comparison checks both which interface was
    // chosen for a unit and whether its serial was found to be shared.
    juce::StringArray paths;

    for (auto& unit : units)
        paths.add (unit.path + (unit.serialShared ? "*" : ""));

    return paths;
}

constexpr juce::uint16 keyboard = 0x0001;

} // namespace

TEST (UnitIdentity, TheInterfacesOfOneUnitAreOneTargetAndASharedSerialIsMarked)
{
    struct Case
    {
        const char* name;
        juce::Array<HidDeviceDescription> interfaces;
        juce::StringArray units;
    };

    // Interfaces on one port are one unit, with or without a serial. Without ports, a serial joins
    // a keyboard collection to the updater's interface, but two updater interfaces with one serial
    // are two units, both marked. With ports, a serial seen on two of them is marked on each. The
    // updater's interface stands for its unit; if there is none, the first one found does.
    const Case cases[] {
        { "two units, serials of their own",
          { interfaceOf ("sim:1", "", "A"), interfaceOf ("sim:2", "", "B") }, { "sim:1", "sim:2" } },
        { "a keyboard collection and the updater's, one serial, no port",
          { interfaceOf ("sim:1", "", "A", keyboard), interfaceOf ("sim:2", "", "A") }, { "sim:2" } },
        { "a keyboard collection and the updater's on one port",
          { interfaceOf ("/dev/hidraw0", "1-2", "A", keyboard), interfaceOf ("/dev/hidraw1", "1-2", "A") }, { "/dev/hidraw1" } },
        { "on one port, serials left out",
          { interfaceOf ("/dev/hidraw0", "1-2", "", keyboard), interfaceOf ("/dev/hidraw1", "1-2", "") }, { "/dev/hidraw1" } },
        { "a unit without the updater's interface keeps its first",
          { interfaceOf ("sim:1", "", "A", keyboard), interfaceOf ("sim:2", "", "A", keyboard) }, { "sim:1" } },
        { "two units share a serial, no ports",
          { interfaceOf ("sim:1", "", "000000000000"), interfaceOf ("sim:2", "", "000000000000") }, { "sim:1*", "sim:2*" } },
        { "two units share a serial, each on its own port",
          { interfaceOf ("/dev/hidraw0", "1-2", "0"), interfaceOf ("/dev/hidraw1", "1-3", "0") }, { "/dev/hidraw0*", "/dev/hidraw1*" } },
        { "two two-interface units on their ports, one serial",
          { interfaceOf ("/dev/hidraw0", "1-2", "0", keyboard), interfaceOf ("/dev/hidraw1", "1-2", "0"),
            interfaceOf ("/dev/hidraw2", "1-3", "0", keyboard), interfaceOf ("/dev/hidraw3", "1-3", "0") },
          { "/dev/hidraw1*", "/dev/hidraw3*" } },
        { "no serials, no ports: each node a unit",
          { interfaceOf ("sim:1", "", ""), interfaceOf ("sim:2", "", "") }, { "sim:1", "sim:2" } },
    };

    // The arrays are compared in order, so the units must also come in the order of their
    // interfaces.
    for (const auto& c : cases)
        EXPECT_EQ (shown (UnitIdentity::unitsAmong (c.interfaces)), c.units) << c.name;
}

TEST (UnitIdentity, ASharedSerialIdentifiesNoUnit)
{
    auto known = interfaceOf ("sim:1", "", "000000000000");
    // Set by hand here, as unitsAmong would mark it after seeing the serial twice.
    known.serialShared = true;

    // With no port and a serial that counts for nothing, the node's path is all that is left to
    // make a key from.
    EXPECT_EQ (UnitIdentity::keyOf (known), "path:sim:1");
    EXPECT_EQ (UnitIdentity::distinctSerial (known), "");
    // Unmarked, these two would match: without ports an equal serial is enough.
    EXPECT_FALSE (UnitIdentity::maybeSameUnit (known, interfaceOf ("sim:2", "", "000000000000")))
        << "another unit with the shared serial was taken for this one";
    EXPECT_TRUE (UnitIdentity::maybeSameUnit (known, interfaceOf ("sim:1", "", "000000000000"))) << "the node identifies it";
    // -1 means that no candidate is the unit.
    EXPECT_EQ (UnitIdentity::findSameUnit (known, { interfaceOf ("sim:2", "", "000000000000") }), -1);

    // With a port, the port still follows it.
    auto onPort = interfaceOf ("/dev/hidraw0", "1-2", "0");
    onPort.serialShared = true;
    EXPECT_EQ (UnitIdentity::keyOf (onPort), "port:1-2");
    // The port is the same, so the new node does not matter; in the next line the equal serial
    // does not make up for another port.
    EXPECT_TRUE (UnitIdentity::maybeSameUnit (onPort, interfaceOf ("/dev/hidraw4", "1-2", "0")));
    EXPECT_FALSE (UnitIdentity::maybeSameUnit (onPort, interfaceOf ("/dev/hidraw4", "1-3", "0")));
}
