/*
 * Two lists of connected devices are compared for what went and what came, and a device is turned
 * into a line for people and a JSON record for programs. The rest checks how text is made fit for
 * a console: a control character in it becomes U+FFFD, the bytes EF BF BD. Names and serials come
 * from the device itself, so this keeps them from starting a new line or a terminal sequence.
 */
#include "cli/ConnectedDevice.h"
#include "cli/Console.h"

#include "RawBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace
{

// Port, manufacturer, serial and release number keep their defaults; a test that needs them sets
// them afterwards.
ConnectedDevice device (const char* path, juce::uint16 vendorId, juce::uint16 productId, const char* product = "")
{
    ConnectedDevice d;
    d.description.path = path;
    d.description.vendorId = vendorId;
    d.description.productId = productId;
    d.description.product = product;
    return d;
}

// The ids stand beside the path, as in "b 3703:0001", because the path alone could not tell two
// devices that used the same port name in turn.
juce::StringArray pathsOf (const std::vector<ConnectedDevice>& devices)
{
    juce::StringArray paths;

    for (auto& d : devices)
        paths.add (d.description.path + " " + ConnectedDevice::idText (d.description.vendorId, d.description.productId));

    return paths;
}

struct CompareCase
{
    const char* name;
    std::vector<ConnectedDevice> before, after;
    juce::StringArray removed, arrived;
};

// A device is the same when path, vendor and product id agree. Another pair at path "a" is
// therefore one removal and one arrival, while a changed product text is no change. Arrivals keep
// the order of the new list and are not sorted.
const CompareCase compareCases[] = {
    { "nothing_changed", { device ("a", 0x9527, 0xc157) }, { device ("a", 0x9527, 0xc157) }, {}, {} },
    { "one_arrived", { device ("a", 0x9527, 0xc157) }, { device ("a", 0x9527, 0xc157), device ("b", 0x3703, 1) },
      {}, { "b 3703:0001" } },
    { "one_removed", { device ("a", 0x9527, 0xc157), device ("b", 0x3703, 1) }, { device ("b", 0x3703, 1) },
      { "a 9527:c157" }, {} },
    { "another_device_at_the_same_path", { device ("a", 0x9527, 0xc157) }, { device ("a", 0x0483, 0x5550) },
      { "a 9527:c157" }, { "a 0483:5550" } },
    { "same_device_with_other_texts", { device ("a", 0x9527, 0xc157, "Old") }, { device ("a", 0x9527, 0xc157, "New") }, {}, {} },
    { "order_kept", {}, { device ("c", 0x3703, 1), device ("a", 0x9527, 0xc157) }, {}, { "c 3703:0001", "a 9527:c157" } },
};

class DeviceListComparison : public testing::TestWithParam<CompareCase> {};

} // namespace

TEST_P (DeviceListComparison, NamesWhatWentAndWhatCame)
{
    const auto& c = GetParam();
    const auto changes = compareDeviceLists (c.before, c.after);

    EXPECT_EQ (pathsOf (changes.removed), c.removed);
    EXPECT_EQ (pathsOf (changes.arrived), c.arrived);
}

// The names go to GoogleTest unaltered, so a new case needs a unique one of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P (Cases, DeviceListComparison, testing::ValuesIn (compareCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// The last two checks cross the vendor of one pair with the product of another: both numbers are
// known, but the pair is not.
TEST (ConnectedDevice, OnlyTheThreeUpdaterPairsAreKnown)
{
    EXPECT_TRUE (isKnownDevicePair (0x9527, 0xC157));
    EXPECT_TRUE (isKnownDevicePair (0x0483, 0x5550));
    EXPECT_TRUE (isKnownDevicePair (0x3703, 0x0001));
    EXPECT_FALSE (isKnownDevicePair (0x9527, 0x0001));
    EXPECT_FALSE (isKnownDevicePair (0x3703, 0xC157));
}

TEST (ConnectedDevice, LineShowsAbsentTextsAsDashesAndNoControlCharacters)
{
    auto d = device ("/dev/hidraw0", 0x0483, 0x5550, "Evil\x1b]0;title\x07");
    d.description.releaseNumber = 0x0210;

    // Escape and bell are replaced one for one, and the printable "]0;title" between them stays.
    // The release is written as four hexadecimal digits, so 0x0210 reads 0210.
    EXPECT_EQ (d.toLine(), juce::String::fromUTF8 ("0483:5550  /dev/hidraw0  port -  -  Evil\xef\xbf\xbd]0;title\xef\xbf\xbd  serial -  release 0210"));
}

TEST (ConnectedDevice, LineAndRecordShowThePort)
{
    auto d = device ("/dev/hidraw3", 0x9527, 0xc157, "Sample Device");
    d.description.manufacturer = "VEK";
    d.description.port = "1-2.3";
    d.serial = "0042";
    d.description.releaseNumber = 0x0100;

    EXPECT_EQ (d.toLine(), "9527:c157  /dev/hidraw3  port 1-2.3  VEK  Sample Device  serial 0042  release 0100");
    // The whole text is compared, so the order of the keys counts too. The ids and the release are
    // strings of hexadecimal digits, not JSON numbers.
    EXPECT_EQ (d.toRecord ("device").toString(),
               "{\"event\":\"device\",\"path\":\"/dev/hidraw3\",\"port\":\"1-2.3\",\"vendor_id\":\"9527\",\"product_id\":\"c157\","
               "\"manufacturer\":\"VEK\",\"product\":\"Sample Device\",\"serial\":\"0042\",\"release\":\"0100\"}");

    // The record leaves an unknown port empty, where the line for people shows a dash.
    d.description.port = {};
    EXPECT_NE (d.toRecord ("device").toString().find ("\"port\":\"\""), std::string::npos) << "an unknown port is \"\"";
}

// Printed as it is, the second half of this serial would look like a result line for another
// device.
TEST (ConnectedDevice, ALineEndInASerialCannotForgeALine)
{
    auto d = device ("/dev/hidraw0", 0x9527, 0xc157, "Sample Device");
    d.serial = "0042\nsuccess       sim:other  serial 1";

    EXPECT_FALSE (d.toLine().containsAnyOf ("\r\n"));
    EXPECT_TRUE (d.toLine().contains (juce::String::fromUTF8 ("serial 0042\xef\xbf\xbdsuccess")));
}

TEST (Console, PrintableMakesOneLineOfRealCharacters)
{
    struct Case
    {
        const char* name;
        juce::String text;
        const char* expected;
    };

    // The expected texts are split before b, c and d because a hexadecimal escape would take those
    // letters as further digits. 0x85 and 0x9b lie in the control range 0x80 to 0x9f and are
    // replaced; 0xa0 is just past it and stays. The bytes ED A0 80 would encode a surrogate, which
    // is not valid UTF-8, so each of the three is replaced.
    const Case cases[] = {
        { "text kept",              juce::String::fromUTF8 ("Sample 示例é 😀"),   "Sample 示例é 😀" },
        { "line ends and tab",      "a\tb\nc\rd",                               "a\xef\xbf\xbd" "b\xef\xbf\xbd" "c\xef\xbf\xbd" "d" },
        { "escape sequence",        "\x1b[2J\x07",                              "\xef\xbf\xbd[2J\xef\xbf\xbd" },
        { "delete and c1",          juce::String::charToString (0x7f) + juce::String::charToString (0x9b)
                                      + juce::String::charToString (0x85) + "x",
                                    "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdx" },
        { "no-break space kept",    juce::String::charToString (0xa0),       "\xc2\xa0" },
        { "surrogate bytes",        rawBytes ("a\xed\xa0\x80"),  "a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (std::string (Console::printable (c.text).toRawUTF8()), std::string (c.expected)) << c.name;
}

// The one line end in each output is the console's own. A carriage return and line feed inside the
// text become two replacement characters, not one.
TEST (Console, LinesAndErrorsAreOneLineEach)
{
    std::ostringstream out, err;
    const Console console (out, err, false);

    console.line ("present  sim:a  serial 1\nsuccess  sim:b");
    console.error ("'sim:\x1b[31m' cannot be opened;\r\nplug it in again.");

    EXPECT_EQ (out.str(), "present  sim:a  serial 1\xef\xbf\xbdsuccess  sim:b\n");
    EXPECT_EQ (err.str(), "device-updater-cli: 'sim:\xef\xbf\xbd[31m' cannot be opened;\xef\xbf\xbd\xef\xbf\xbdplug it in again.\n");
}
