// The USB port of a hidraw node, read through the real libudev from emulated sysfs.

#include "MockdevTestbed.h"

#include "device/HidDevice.h"
#include "device/UsbPort.h"

#include <gtest/gtest.h>

namespace
{

/// A hidraw node behind a hub: bus 3, root port 2, hub port 4 - the kernel's "3-2.4".
const char* const hidrawBehindAHub =
    "P: /devices/pci0000:00/0000:00:14.0/usb3/3-2/3-2.4/3-2.4:1.0/0003:1234:ABCD.0007/hidraw/hidraw7\n"
    "N: hidraw7\n"
    "E: DEVNAME=/dev/hidraw7\n"
    "E: SUBSYSTEM=hidraw\n"
    "A: dev=240:7\\n\n"
    "\n"
    "P: /devices/pci0000:00/0000:00:14.0/usb3/3-2/3-2.4/3-2.4:1.0/0003:1234:ABCD.0007\n"
    "E: HID_ID=0003:00001234:0000ABCD\n"
    "E: HID_NAME=ProbeCorp Behind Hub\n"
    "E: HID_UNIQ=HUB-1\n"
    "E: SUBSYSTEM=hid\n"
    "\n"
    "P: /devices/pci0000:00/0000:00:14.0/usb3/3-2/3-2.4/3-2.4:1.0\n"
    "E: DEVTYPE=usb_interface\n"
    "E: SUBSYSTEM=usb\n"
    "A: bInterfaceNumber=00\\n\n"
    "\n"
    "P: /devices/pci0000:00/0000:00:14.0/usb3/3-2/3-2.4\n"
    "E: DEVTYPE=usb_device\n"
    "E: SUBSYSTEM=usb\n"
    "A: busnum=3\\n\n"
    "A: devpath=2.4\\n\n"
    "\n"
    "P: /devices/pci0000:00/0000:00:14.0/usb3/3-2\n"
    "E: DEVTYPE=usb_device\n"
    "E: SUBSYSTEM=usb\n"
    "A: busnum=3\\n\n"
    "A: devpath=2\\n\n";

/// A hidraw node of a device that no USB device carries (a uhid device made by a program).
const char* const hidrawWithoutUsb =
    "P: /devices/virtual/misc/uhid/0003:1234:ABCD.0009/hidraw/hidraw9\n"
    "N: hidraw9\n"
    "E: DEVNAME=/dev/hidraw9\n"
    "E: SUBSYSTEM=hidraw\n"
    "A: dev=240:9\\n\n"
    "\n"
    "P: /devices/virtual/misc/uhid/0003:1234:ABCD.0009\n"
    "E: HID_ID=0003:00001234:0000ABCD\n"
    "E: HID_NAME=Made By A Program\n"
    "E: HID_UNIQ=\n"
    "E: SUBSYSTEM=hid\n";

class UsbPortMockdevTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (testbed.isMocked()); }

    MockdevTestbed testbed;
};

} // namespace

TEST_F (UsbPortMockdevTest, AHidrawNodeGivesTheBusAndPortPathOfItsUsbDevice)
{
    MockdevTestbed::HidrawDevice first;
    first.port = 1;
    MockdevTestbed::HidrawDevice onPortFour;
    onPortFour.port = 4;
    MockdevTestbed::HidrawDevice secondInterface = onPortFour;
    secondInterface.interfaceNumber = 1;

    const auto a = testbed.addHidraw (first).node;
    const auto b = testbed.addHidraw (onPortFour).node;
    const auto sameUnit = testbed.addHidraw (secondInterface).node;
    ASSERT_TRUE (testbed.addFromString (hidrawBehindAHub));
    ASSERT_TRUE (testbed.addFromString (hidrawWithoutUsb));

    struct Case
    {
        std::string path;
        const char* port;
    };

    const Case cases[] = {
        { a,                     "1-1" },
        { b,                     "1-4" },
        { sameUnit,              "1-4" },     // an interface of the same unit: the same port
        { "/dev/hidraw7",        "3-2.4" },   // the nearest USB device, not the hub above it
        { "/dev/hidraw9",        "" },        // no USB device above it
        { "/dev/hidraw42",       "" },        // no such node
        { "sim:updater",         "" },        // a simulated device
        { "",                    "" },
        { "/dev/hidraw",         "" },
        { "/tmp/hidraw7",        "" },        // the right name elsewhere is no node
        { "/dev/../dev/hidraw7", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (usbPortOf (c.path), juce::String (c.port)) << "'" << c.path << "'";
}

TEST_F (UsbPortMockdevTest, TheHidLayerDescribesEachDeviceWithItsPort)
{
    MockdevTestbed::HidrawDevice unit;
    unit.port = 3;
    const auto node = testbed.addHidraw (unit).node;
    ASSERT_FALSE (node.empty());

    HidDevice hid;
    const auto& table = hid.findDevices (0x1234, 0xABCD);

    const juce::String path (node);
    ASSERT_TRUE (table.contains (path));
    EXPECT_EQ (table[path].port, "1-3");
    EXPECT_EQ (table[path].serial, "SN-0001");
}
