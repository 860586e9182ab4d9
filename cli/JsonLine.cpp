#include "cli/JsonLine.h"

namespace
{

void appendQuoted (std::string& out, const char* utf8)
{
    static const char hexDigits[] = "0123456789abcdef";
    out += '"';

    for (auto* p = utf8; *p != 0; ++p)
    {
        const auto c = static_cast<unsigned char> (*p);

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
                    out += static_cast<char> (c);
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
