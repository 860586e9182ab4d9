#include "cli/ConnectedDevice.h"
#include "cli/Console.h"

#include <gtest/gtest.h>

namespace
{

ConnectedDevice device (const char* path, juce::uint16 vendorId, juce::uint16 productId, const char* product = "")
{
    ConnectedDevice d;
    d.description.path = path;
    d.description.vendorId = vendorId;
    d.description.productId = productId;
    d.description.product = product;
    return d;
}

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

INSTANTIATE_TEST_SUITE_P (Cases, DeviceListComparison, testing::ValuesIn (compareCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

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

    EXPECT_EQ (d.toLine(), juce::String::fromUTF8 ("0483:5550  /dev/hidraw0  -  Evil\xef\xbf\xbd]0;title\xef\xbf\xbd  serial -  release 0210"));
}

TEST (Console, PrintableReplacesControlCharactersButKeepsLinesTabsAndText)
{
    const auto text = juce::String::fromUTF8 ("a\tb\nc\r") + juce::String::charToString (0x9b) + juce::String::fromUTF8 ("示例é");

    EXPECT_EQ (Console::printable (text), juce::String::fromUTF8 ("a\tb\nc\xef\xbf\xbd\xef\xbf\xbd示例é"));
}
