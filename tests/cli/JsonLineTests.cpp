/*
 * Builds JSON records with JsonLine and compares the exact text, since both the order of fields
 * and the escaping matter to a reader of the lines. A line starts with its event name, and each
 * chained call adds one field after those already there. The escaping cases also go through JUCE's
 * parser to show that the value survives, while the cases with malformed bytes check that the line
 * is still valid UTF-8.
 */
#include "cli/JsonLine.h"

#include "RawBytes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

struct EscapeCase
{
    const char* name;
    juce::String value;
    std::string written;   ///< the value as it appears in the line, quotes included
};

const EscapeCase escapeCases[] = {
    { "plain_text", "Sample Device", "\"Sample Device\"" },
    { "quote_and_backslash", "a \"b\" \\c", "\"a \\\"b\\\" \\\\c\"" },
    { "line_ends_and_tab", "1\n2\r3\t4", "\"1\\n2\\r3\\t4\"" },
    { "bell_and_escape_and_delete", juce::String::charToString (7) + juce::String::charToString (0x1b) + "[31m" + juce::String::charToString (0x7f),
      "\"\\u0007\\u001b[31m\\u007f\"" },
    { "chinese_as_utf8", juce::String::fromUTF8 ("示例固件"), "\"示例固件\"" },
    { "latin1_text", juce::String::charToString (0xe9), "\"\xc3\xa9\"" },
};

class JsonLineEscaping : public testing::TestWithParam<EscapeCase> {};

} // namespace

TEST_P (JsonLineEscaping, WritesValidJsonThatReadsBackTheSame)
{
    const auto& c = GetParam();
    const auto line = JsonLine ("e").text ("k", c.value).toString();

    EXPECT_EQ (line, "{\"event\":\"e\",\"k\":" + c.written + "}");

    // An independent parser must undo the escaping, which an expected text with a mistake of its
    // own would not show.
    const auto parsed = juce::JSON::parse (juce::String::fromUTF8 (line.c_str()));
    ASSERT_TRUE (parsed.isObject()) << line;
    EXPECT_EQ (parsed["k"].toString(), c.value);
}

INSTANTIATE_TEST_SUITE_P (Cases, JsonLineEscaping, testing::ValuesIn (escapeCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (JsonLine, KeepsTheOrderOfItsFieldsAndTheirTypes)
{
    JsonLine line ("device");
    line.text ("path", "/dev/hidraw3").integer ("blocks", -1).integer ("size", 4294967295LL).unknown ("version");

    // 4294967295 does not fit a signed 32-bit integer, so it shows that sizes keep their 64-bit
    // range. An unknown field is a bare null, not a quoted text or a missing key.
    EXPECT_EQ (line.toString(), "{\"event\":\"device\",\"path\":\"/dev/hidraw3\",\"blocks\":-1,\"size\":4294967295,\"version\":null}");
}

TEST (JsonLine, WritesReplacementCharactersForWhatNamesNoCharacter)
{
    // The number of replacements follows from where a sequence breaks. After ed, the byte a0
    // cannot continue a character, so ed, a0 and 80 count as three pieces. The bytes e6 96 are a
    // proper beginning that lacks its third byte, so together they are one piece and the z after
    // them is kept.
    struct Case
    {
        const char* name;
        const char* bytes;       ///< the juce::String's UTF-8 storage, valid or not
        const char* written;
    };

    // juce::String keeps whatever bytes it is given; a record must still be valid UTF-8. Each
    // piece that cannot begin or continue a character is one U+FFFD.
    const Case cases[] = {
        { "encoded surrogate",          "a\xed\xa0\x80z",     "\"a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdz\"" },
        { "past U+10FFFF",              "\xf4\x90\x80\x80",   "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"" },
        { "stray continuation byte",    "\x80x",              "\"\xef\xbf\xbdx\"" },
        { "sequence cut short",         "\xe6\x96z",          "\"\xef\xbf\xbdz\"" },
        { "overlong slash",             "\xc0\xaf",           "\"\xef\xbf\xbd\xef\xbf\xbd\"" },
        { "byte no sequence starts",    "\xff",               "\"\xef\xbf\xbd\"" },
        { "valid four-byte character",  "\xf0\x9f\x98\x80",   "\"\xf0\x9f\x98\x80\"" },
    };

    for (const auto& c : cases)
    {
        const auto value = rawBytes (c.bytes);
        const auto line = JsonLine ("e").text ("k", value).toString();
        EXPECT_EQ (line, std::string ("{\"event\":\"e\",\"k\":") + c.written + "}") << c.name;
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (line.c_str(), (int) line.size())) << c.name;
    }
}
