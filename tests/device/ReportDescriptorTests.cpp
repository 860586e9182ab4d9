// The output report a HID report descriptor declares, from the device's untrusted bytes.

#include "device/ReportDescriptor.h"

#include <gtest/gtest.h>

namespace
{

// loadFromHexString skips characters that are not hex digits, so the spaces in some of the strings
// below do no harm.
std::vector<juce::uint8> fromHex (const char* hex)
{
    juce::MemoryBlock bytes;
    bytes.loadFromHexString (hex);
    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    return { data, data + bytes.getSize() };
}

} // namespace

TEST (ReportDescriptor, TheUnnumberedOutputReportIsSummedFromItsItems)
{
    struct Case { const char* name; const char* hex; int bytes; };

    // Size times count is summed in bits over the output items. The keyboard has 5 x 1 + 1 x 3 = 8
    // bits, one byte. In the pushed case, 16 bits x 1 gives 2 bytes, then the pop restores size 8
    // and 8 x 64 adds 64, making 66. The two-byte count 00 01 is little-endian, 256. Items cut
    // short add nothing.
    const Case cases[] {
        { "the updater's: vendor page, 64 bytes in and out",
          "0600FF0901A1010920150026FF007508954081020921150026FF00750895409102C0", 64 },
        { "a boot keyboard: five LED bits and three of padding",
          "05010906A101050719E029E71500250175019508810295017508810195057501050819012905910295017503910195067508150025650507190029658100C0", 1 },
        { "a vendor page with an 8-byte output report",
          "0600FF0901A1010920150026FF007508954081020921150026FF00750895089102C0", 8 },
        { "input only",               "0600FF0901A1010920150026FF00750895408102C0", 0 },
        { "numbered reports only",    "0600FF0901A101850209211500750895409102C0", 0 },
        { "a pushed size, popped back", "0600FF0901A1017508A4751095019102B4954091 02C0", 66 },
        { "two-byte report count",    "0600FF0901A10175089600019102C0", 256 },
        { "empty",                    "", 0 },
        { "cut inside an item",       "0600FF0901A10175089640", 0 },
        { "a long item is skipped",   "FE0201AABB75089540 9102", 64 },
        { "a long item cut off",      "FE10", 0 },
    };

    for (const auto& c : cases)
    {
        const auto bytes = fromHex (c.hex);
        EXPECT_EQ (ReportDescriptor::unnumberedOutputReportBytes (bytes.data(), bytes.size()), c.bytes) << c.name;
    }
}

// -1 means that no descriptor could be had, as opposed to 0 for one without an unnumbered output
// report. A node name without its number, or with more path after it, counts as no device.
TEST (ReportDescriptor, ASimulatedDeviceGivesNone)
{
    EXPECT_EQ (ReportDescriptor::unnumberedOutputReportBytesAt ("sim:1"), -1);
    EXPECT_EQ (ReportDescriptor::unnumberedOutputReportBytesAt ("/dev/hidraw"), -1);
    EXPECT_EQ (ReportDescriptor::unnumberedOutputReportBytesAt ("/dev/hidraw1/../../etc/passwd"), -1);
}
