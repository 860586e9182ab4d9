// Device strings become juce::Strings that always encode as valid UTF-8.

#include "device/DeviceText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// wchar_t has two bytes on Windows and four on Linux and macOS, so the same units can mean
// different text.
constexpr bool wcharIsUtf16 = sizeof (wchar_t) == 2;

// The units are unsigned long so that 0x110000 can be written down even where wchar_t is too
// narrow for it. A row with both flags set would be skipped everywhere.
struct TextCase
{
    const char* name;
    std::vector<unsigned long> units;   ///< the wchar_t units the device gives
    const char* expected;               ///< UTF-8
    bool utf16Only = false;             ///< the units mean this only where wchar_t is UTF-16
    bool utf32Only = false;             ///< ... only where wchar_t is UTF-32
};

// EF BF BD is U+FFFD, the replacement character. As UTF-16, D83D DE00 combine to 0x10000 + 0x3D *
// 0x400 + 0x200 = 0x1F600; as UTF-32 they are two invalid units and give two replacements.
// Literals are split before a "b" because a hex escape would take it in as another digit.
const TextCase textCases[] = {
    { "ascii",                    { 'V', 'E', 'K' },                      "VEK" },
    { "latin_and_chinese",        { 0xE9, 0x793A, 0x4F8B },               "\xc3\xa9\xe7\xa4\xba\xe4\xbe\x8b" },
    { "control_characters_kept",  { 'a', '\n', 0x1B, 'b' },               "a\n\x1b" "b" },
    { "lone_high_surrogate",      { 'a', 0xD800, 'b' },                   "a\xef\xbf\xbd" "b" },
    { "lone_low_surrogate_last",  { 'a', 0xDC00 },                        "a\xef\xbf\xbd" },
    { "reversed_surrogates",      { 0xDC00, 0xD800 },                     "\xef\xbf\xbd\xef\xbf\xbd" },
    { "pair_combines",            { 0xD83D, 0xDE00 },                     "\xf0\x9f\x98\x80", true, false },
    { "pair_stays_two_units",     { 0xD83D, 0xDE00 },                     "\xef\xbf\xbd\xef\xbf\xbd", false, true },
    { "astral_code_point",        { 0x1F600 },                            "\xf0\x9f\x98\x80", false, true },
    { "past_10ffff",              { 'x', 0x110000, 0x7FFFFFFF },          "x\xef\xbf\xbd\xef\xbf\xbd", false, true },
    { "highest_code_point",       { 0x10FFFF },                           "\xf4\x8f\xbf\xbf", false, true },
    { "negative_wchar",           { 0xFFFFFFFF },                         "\xef\xbf\xbd", false, true },
};

class DeviceTextConversion : public testing::TestWithParam<TextCase> {};

} // namespace

TEST_P (DeviceTextConversion, NamesOnlyRealCharacters)
{
    const auto& c = GetParam();

    // A row is skipped, not failed, where its units don't apply to this platform's wchar_t.
    if ((c.utf16Only && ! wcharIsUtf16) || (c.utf32Only && wcharIsUtf16))
        GTEST_SKIP() << "another wchar_t";

    std::vector<wchar_t> text;

    for (auto unit : c.units)
        text.push_back (static_cast<wchar_t> (unit));

    // The call without a length reads up to a zero, so the text needs one.
    text.push_back (0);

    const auto converted = textFromDevice (text.data());
    // Both sides become std::string, since comparing the raw pointers would compare addresses.
    EXPECT_EQ (std::string (converted.toRawUTF8()), std::string (c.expected));
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (converted.toRawUTF8(), (int) std::strlen (converted.toRawUTF8())));
}

// The row's name becomes part of the test's name, so it must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P (Cases, DeviceTextConversion, testing::ValuesIn (textCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (DeviceText, NullIsEmptyAndAZeroInACountedTextIsReplaced)
{
    EXPECT_EQ (textFromDevice (nullptr), juce::String());
    // A null pointer wins over a count that claims three units.
    EXPECT_EQ (textFromDevice (nullptr, 3), juce::String());

    const wchar_t counted[] = { L'a', 0, L'b' };
    // With a count the zero doesn't end the text: all three units are converted and the middle one
    // becomes U+FFFD.
    EXPECT_EQ (std::string (textFromDevice (counted, 3).toRawUTF8()), "a\xef\xbf\xbd" "b");
    EXPECT_EQ (textFromDevice (counted, 0), juce::String());
}

TEST (DeviceText, PathsKeepValidUtf8AndReplaceTheRest)
{
    struct Case
    {
        const char* path;
        const char* expected;
    };

    // Bytes that can't form a sequence are replaced one by one: ED A0 80 gives three replacements,
    // and F4 90 80 80, which would lie past 10FFFF, gives four. E6 96 is a good start cut short
    // and gives a single one.
    const Case cases[] = {
        { "/dev/hidraw3",              "/dev/hidraw3" },
        { "sim:\xc3\xa9",              "sim:\xc3\xa9" },
        { "sim:\x80" "a",              "sim:\xef\xbf\xbd" "a" },
        { "sim:\xed\xa0\x80",          "sim:\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },   // ED starts no sequence with A0
        { "sim:\xf4\x90\x80\x80",      "sim:\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
        { "sim:\xe6\x96",              "sim:\xef\xbf\xbd" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (std::string (pathFromDevice (c.path).toRawUTF8()), std::string (c.expected)) << c.path;

    EXPECT_EQ (pathFromDevice (nullptr), juce::String());
}
