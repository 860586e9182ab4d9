/*
 * Builds one flat JSON object as a growing string. The constructor writes the opening brace and
 * the event field, and each later call appends a key and its value, so the order of calls is the
 * order in the output. The closing brace is not stored: toString adds it to a copy, and fields can
 * still be appended afterwards. Keys and texts go through the same quoting step, which decodes
 * them to code points and then escapes or re-encodes each one.
 */
#include "cli/JsonLine.h"

#include "device/DeviceText.h"

namespace
{

// The thresholds choose the sequence length, from one byte to four. U+4E2D falls below 0x10000 and
// becomes three bytes: 0xe4, 0xb8, 0xad.
void appendUtf8 (std::string& out, char32_t c)
{
    if (c < 0x80)
    {
        out += static_cast<char> (c);
    }
    else if (c < 0x800)
    {
        out += static_cast<char> (0xc0 | (c >> 6));
        out += static_cast<char> (0x80 | (c & 0x3f));
    }
    else if (c < 0x10000)
    {
        out += static_cast<char> (0xe0 | (c >> 12));
        out += static_cast<char> (0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char> (0x80 | (c & 0x3f));
    }
    else
    {
        out += static_cast<char> (0xf0 | (c >> 18));
        out += static_cast<char> (0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char> (0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char> (0x80 | (c & 0x3f));
    }
}

/// The text as a JSON string. Whatever bytes it holds, the result is valid UTF-8: a piece that
/// names no character (see codePointsOfUtf8) is written as U+FFFD.
void appendQuoted (std::string& out, const char* utf8)
{
    static const char hexDigits[] = "0123456789abcdef";
    out += '"';

    for (const auto c : codePointsOfUtf8 (utf8))
    {
        switch (c)
        {
            case '"':  out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n";  break;
            case '\r': out += "\\r";  break;
            case '\t': out += "\\t";  break;
            default:
                if (c < 0x20 || c == 0x7f)
                {
                    out += "\\u00";
                    out += hexDigits[c >> 4];
                    out += hexDigits[c & 0xf];
                }
                else
                {
                    appendUtf8 (out, c);
                }
        }
    }

    out += '"';
}

} // namespace

JsonLine::JsonLine (const juce::String& event)
{
    fields = "{";
    text ("event", event);
}

void JsonLine::addKey (const char* key)
{
    // A size of 1 means that just the opening brace is there, so the first key gets no comma
    // before it.
    if (fields.size() > 1)
        fields += ',';

    appendQuoted (fields, key);
    fields += ':';
}

JsonLine& JsonLine::text (const char* key, const juce::String& value)
{
    addKey (key);
    appendQuoted (fields, value.toRawUTF8());
    return *this;
}

JsonLine& JsonLine::integer (const char* key, juce::int64 value)
{
    addKey (key);
    fields += std::to_string (value);
    return *this;
}

JsonLine& JsonLine::unknown (const char* key)
{
    addKey (key);
    fields += "null";
    return *this;
}
