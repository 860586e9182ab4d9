// `--device PATH | port:PORT | serial:SERIAL`: which device a value names.

#include "cli/DeviceSelector.h"

#include <gtest/gtest.h>

namespace
{

// Sets the three texts that the cases vary and leaves the other fields at their defaults.
HidDeviceDescription unit (const char* path, const char* port, const char* serial)
{
    HidDeviceDescription d;
    d.path = path;
    d.port = port;
    d.serial = serial;
    return d;
}

using Kind = DeviceSelector::Kind;

// One option value and what parse() must make of it. Units in `matching` must be accepted and
// those in `others` refused, so a case covers both sides of the comparison.
struct SelectorCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    const char* optionValue;
    Kind kind;
    const char* value;
    const char* described;
    std::vector<HidDeviceDescription> matching, others;
};

// The refused units are near misses. For port 1-2.3 they are a shorter port (1-2), a longer one
// (1-2.3.1) and a unit that has the text as its path and serial, so a match must be whole and in
// the one field chosen. Serials compare as text: 0042 is neither 042 nor 00420. A prefix in
// capitals is no prefix, which makes PORT:1-2 a path.
const SelectorCase selectorCases[] = {
    { "path", "/dev/hidraw3", Kind::path, "/dev/hidraw3", "'/dev/hidraw3'",
      { unit ("/dev/hidraw3", "1-2", "A"), unit ("/dev/hidraw3", "", "") },
      { unit ("/dev/hidraw30", "1-2", "A"), unit ("/dev/hidraw", "1-2", "/dev/hidraw3") } },

    { "simulated_path", "sim:updater", Kind::path, "sim:updater", "'sim:updater'",
      { unit ("sim:updater", "", "") }, { unit ("sim:other", "", "sim:updater") } },

    { "port", "port:1-2.3", Kind::port, "1-2.3", "the device at port 1-2.3",
      { unit ("/dev/hidraw0", "1-2.3", ""), unit ("/dev/hidraw7", "1-2.3", "B") },
      { unit ("/dev/hidraw0", "1-2", ""), unit ("/dev/hidraw0", "1-2.3.1", ""), unit ("1-2.3", "", "1-2.3") } },

    { "serial", "serial:0042", Kind::serial, "0042", "the device with serial 0042",
      { unit ("/dev/hidraw0", "1-1", "0042"), unit ("sim:x", "", "0042") },
      { unit ("/dev/hidraw0", "0042", "042"), unit ("0042", "", ""), unit ("/dev/hidraw0", "", "00420") } },

    { "serial_is_case_sensitive_and_may_hold_a_colon", "serial:ab:CD", Kind::serial, "ab:CD", "the device with serial ab:CD",
      { unit ("p", "", "ab:CD") }, { unit ("p", "", "AB:CD"), unit ("p", "", "ab:cd") } },

    { "prefix_is_case_sensitive", "PORT:1-2", Kind::path, "PORT:1-2", "'PORT:1-2'",
      { unit ("PORT:1-2", "", "") }, { unit ("p", "1-2", "") } },

    { "untrusted_text_is_shown_printable", "serial:\x1b[2J", Kind::serial, "\x1b[2J", "the device with serial \xef\xbf\xbd[2J",
      { unit ("p", "", "\x1b[2J") }, {} },
};

class DeviceSelectorParsing : public testing::TestWithParam<SelectorCase> {};

} // namespace

TEST_P (DeviceSelectorParsing, NamesTheDevicesItShould)
{
    const auto& c = GetParam();
    const auto parsed = DeviceSelector::parse (c.optionValue);

    ASSERT_TRUE (parsed.isValid()) << parsed.problem;
    EXPECT_EQ (parsed.selector.getKind(), c.kind);
    // The value keeps its raw characters, an escape included, because it is compared with what the
    // device reports; only describe() replaces them for display.
    EXPECT_EQ (parsed.selector.getValue(), juce::String (c.value));
    EXPECT_EQ (std::string (parsed.selector.describe().toRawUTF8()), std::string (c.described));

    for (auto& device : c.matching)
        EXPECT_TRUE (parsed.selector.matches (device)) << device.path << " " << device.port << " " << device.serial;

    for (auto& device : c.others)
        EXPECT_FALSE (parsed.selector.matches (device)) << device.path << " " << device.port << " " << device.serial;
}

INSTANTIATE_TEST_SUITE_P (Cases, DeviceSelectorParsing, testing::ValuesIn (selectorCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (DeviceSelector, AnEmptyValueIsAUsageErrorThatSaysWhatToGive)
{
    struct Case
    {
        const char* optionValue;
        const char* named;   ///< what the sentence must mention
    };

    // With a bare prefix the sentence must name that prefix. An empty option has none to repeat,
    // so there the sentence must show a form that can be given.
    const Case cases[] = { { "port:", "port:" }, { "serial:", "serial:" }, { "", "port:PORT" } };

    for (const auto& c : cases)
    {
        const auto parsed = DeviceSelector::parse (c.optionValue);
        EXPECT_FALSE (parsed.isValid()) << c.optionValue;
        EXPECT_TRUE (parsed.problem.contains (c.named)) << parsed.problem;
        EXPECT_TRUE (parsed.problem.endsWith (".")) << parsed.problem;
        // The problem must fit on one line of output.
        EXPECT_FALSE (parsed.problem.containsChar ('\n')) << parsed.problem;

        // Nothing is matched by an empty value, not even a device whose port or serial is unknown.
        EXPECT_FALSE (parsed.selector.matches (unit ("", "", ""))) << c.optionValue;
    }
}
