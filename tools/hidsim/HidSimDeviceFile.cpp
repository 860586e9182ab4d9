// The device file of the preload build (HIDSIM_CONFIG): `key = value` lines, one `[device]`
// section per device. The format is described in README.md beside this file.

#include "HidSimInternal.h"

#include <cctype>
#include <cstdlib>
#include <istream>

namespace hidsim::detail
{
namespace
{

// Strips blanks at both ends and keeps those inside the text. The set includes \r, so a file with
// CRLF line ends reads like one with LF. Text made only of blanks comes back empty, which is how
// readDeviceFile spots a blank line.
std::string trim (const std::string& s)
{
    const auto first = s.find_first_not_of (" \t\r\n");

    if (first == std::string::npos)
        return {};

    const auto last = s.find_last_not_of (" \t\r\n");
    return s.substr (first, last - first + 1);
}

// The whole text has to be a number: "12" gives 12, while "12ms" leaves `end` on the 'm' and gives
// the fallback.
long number (const std::string& text, long fallback)
{
    if (text.empty())
        return fallback;

    char* end = nullptr;
    // Base 0 takes the base from the prefix: "0x10" is 16, "10" is 10, and "010" is octal, so 8.
    const auto value = std::strtol (text.c_str(), &end, 0);
    return end != nullptr && *end == '\0' ? value : fallback;
}

/// One escape at `s[i]` (a backslash): \n \r \t \e \\, \xHH (a byte in a path, that code
/// otherwise), \uHHHH and \UHHHHHHHH (the value as it is, a lone surrogate or a value past
/// U+10FFFF included). Sets `code` and returns the characters it takes; 0 when it is none.
std::size_t escapeAt (const std::string& s, std::size_t i, unsigned long& code)
{
    if (i + 1 >= s.size())
        return 0;

    switch (s[i + 1])
    {
        case 'n':  code = '\n';   return 2;
        case 'r':  code = '\r';   return 2;
        case 't':  code = '\t';   return 2;
        case 'e':  code = 0x1b;   return 2;
        case '\\': code = '\\';   return 2;
        default:   break;
    }

    const auto digits = s[i + 1] == 'x' ? 2u : s[i + 1] == 'u' ? 4u : s[i + 1] == 'U' ? 8u : 0u;

    // All digits of the fixed width must be there: "\x4" at the end of the text is no escape.
    if (digits == 0 || i + 2 + digits > s.size())
        return 0;

    const auto hex = s.substr (i + 2, digits);

    // Checked before std::stoul, which would also take a sign, leading blanks or a "0x" prefix,
    // and would throw when it finds no digits.
    if (hex.find_first_not_of ("0123456789abcdefABCDEF") != std::string::npos)
        return 0;

    code = std::stoul (hex, nullptr, 16);
    return 2 + digits;
}

/// UTF-8 with escapes (escapeAt) to wide text; an invalid byte stands for its Latin-1 character.
/// An escaped value is one wchar_t when it fits (on a 16-bit wchar_t a value past U+FFFF up to
/// U+10FFFF is a surrogate pair), so a test can give a device units that name no character.
std::wstring widen (const std::string& s)
{
    std::wstring out;

    for (std::size_t i = 0; i < s.size();)
    {
        unsigned long escaped = 0;

        if (s[i] == '\\')
        {
            // When escapeAt returns 0, control falls through to the UTF-8 decoding below, which
            // keeps the backslash as an ordinary character.
            if (const auto length = escapeAt (s, i, escaped))
            {
                if (sizeof (wchar_t) == 2 && escaped > 0xFFFF && escaped <= 0x10FFFF)
                {
                    // For example U+1F600: less 0x10000 it is 0xF600, whose upper bits 0x3D give
                    // 0xD83D and whose low ten bits 0x200 give 0xDE00.
                    out.push_back (static_cast<wchar_t> (0xD800 + ((escaped - 0x10000) >> 10)));
                    out.push_back (static_cast<wchar_t> (0xDC00 + ((escaped - 0x10000) & 0x3FF)));
                }
                else
                {
                    out.push_back (static_cast<wchar_t> (escaped));
                }

                i += length;
                continue;
            }
        }

        const auto c = static_cast<unsigned char> (s[i]);
        // The lead byte tells how many continuation bytes follow and which of its own bits count.
        // For C3 A9, `extra` is 1 and `code` starts as 3; the loop then makes (3 << 6) | 0x29 =
        // 0xE9. A stray continuation byte (0x80 to 0xBF) gets `extra` 0 and stands for itself.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        auto code = static_cast<unsigned long> (extra == 3 ? (c & 0x07) : extra == 2 ? (c & 0x0F) : extra == 1 ? (c & 0x1F) : c);

        // A sequence cut off by the end of the text is invalid from the start, so the loop never
        // reads past it.
        bool valid = i + static_cast<std::size_t> (extra) < s.size();

        for (int k = 1; valid && k <= extra; ++k)
        {
            const auto next = static_cast<unsigned char> (s[i + static_cast<std::size_t> (k)]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }

        if (! valid)
        {
            // Only the lead byte is consumed, and the bytes after it are decoded afresh: C3 41
            // gives U+00C3 and then 'A'.
            extra = 0;
            code = c;
        }

        out.push_back (static_cast<wchar_t> (code));
        i += static_cast<std::size_t> (extra) + 1;
    }

    return out;
}

/// A path with escapes (escapeAt): \xHH is that byte, any other escaped value its UTF-8 bytes.
std::string unescapePath (const std::string& s)
{
    std::string out;

    for (std::size_t i = 0; i < s.size();)
    {
        unsigned long code = 0;
        // Length 0 covers both a plain character and a backslash that starts no escape; either is
        // copied as it is. Since "\\" yields one backslash, a path that begins with two needs four
        // in the file.
        const auto length = s[i] == '\\' ? escapeAt (s, i, code) : 0;

        if (length == 0)
        {
            out.push_back (s[i++]);
            continue;
        }

        if (code < 0x80 || s[i + 1] == 'x')
        {
            out.push_back (static_cast<char> (code));
        }
        else if (code < 0x800)
        {
            out.push_back (static_cast<char> (0xC0 | (code >> 6)));
            out.push_back (static_cast<char> (0x80 | (code & 0x3F)));
        }
        else if (code < 0x10000)
        {
            out.push_back (static_cast<char> (0xE0 | (code >> 12)));
            out.push_back (static_cast<char> (0x80 | ((code >> 6) & 0x3F)));
            out.push_back (static_cast<char> (0x80 | (code & 0x3F)));
        }
        else
        {
            out.push_back (static_cast<char> (0xF0 | ((code >> 18) & 0x07)));
            out.push_back (static_cast<char> (0x80 | ((code >> 12) & 0x3F)));
            out.push_back (static_cast<char> (0x80 | ((code >> 6) & 0x3F)));
            out.push_back (static_cast<char> (0x80 | (code & 0x3F)));
        }

        i += length;
    }

    return out;
}

// Everything but hex digits is skipped, so "01 56" and "01,56" both give the bytes 01 56. Digits
// pair up across separators and an odd last one is dropped. A "0x" prefix adds its own 0 to the
// digits: "0x01" leaves 0, 0, 1 and gives the single byte 00.
Report hexBytes (const std::string& text)
{
    Report bytes;
    std::string digits;

    for (auto ch : text)
        if (std::isxdigit (static_cast<unsigned char> (ch)))
            digits.push_back (ch);

    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back (static_cast<std::uint8_t> (std::stoul (digits.substr (i, 2), nullptr, 16)));

    return bytes;
}

// Sets one field from one line. The fallbacks match the defaults in DeviceConfig, so a malformed
// number puts the default back even if an earlier line had set the field. A repeated key
// overwrites, except pending_input, which queues one more report each time. Unknown keys change
// nothing. The 16-bit fields keep the low 16 bits of a larger number: 0x12345 becomes 0x2345.
void apply (DeviceConfig& c, const std::string& key, const std::string& value)
{
    if (key == "path")                     c.path = unescapePath (value);
    else if (key == "vendor_id")           c.vendorId = static_cast<std::uint16_t> (number (value, 0));
    else if (key == "product_id")          c.productId = static_cast<std::uint16_t> (number (value, 0));
    else if (key == "release")             c.releaseNumber = static_cast<std::uint16_t> (number (value, 0x0100));
    else if (key == "usage_page")          c.usagePage = static_cast<std::uint16_t> (number (value, 0xFF00));
    else if (key == "usage")               c.usage = static_cast<std::uint16_t> (number (value, 1));
    else if (key == "interface")           c.interfaceNumber = static_cast<int> (number (value, 0));
    else if (key == "serial")              c.serialNumber = widen (value);
    else if (key == "manufacturer")        { c.hasManufacturer = true; c.manufacturer = widen (value); }
    else if (key == "product")             { c.hasProduct = true; c.product = widen (value); }
    else if (key == "version")             c.versionText = value;
    else if (key == "updated_version")     c.updatedVersionText = value;
    else if (key == "answers_version")     c.answersVersion = number (value, 1) != 0;
    else if (key == "fail_at_report")      c.failAtReport = static_cast<int> (number (value, -1));
    else if (key == "fail_count")          c.failCount = static_cast<int> (number (value, 0));
    else if (key == "vanish_after_report") c.vanishAfterReport = static_cast<int> (number (value, -1));
    else if (key == "stall_at_report")     c.stallAtReport = static_cast<int> (number (value, -1));
    else if (key == "stall_ms")            c.stallMs = static_cast<int> (number (value, 0));
    else if (key == "refuse_open")         c.refuseOpen = number (value, 0) != 0;
    else if (key == "pending_input")       c.pendingInput.push_back (hexBytes (value));
    else if (key == "floods_input")        c.floodsInput = number (value, 0) != 0;
    else if (key == "report_period_us")    c.reportPeriod = std::chrono::microseconds (number (value, 0));
    else if (key == "report_pace")         c.reportPace = value == "relative" ? Pace::relative : Pace::absolute;
}

} // namespace

// Works line by line on the section opened last, which is always `devices.back()`. Each section is
// checked for a path only once it is complete, so its keys may come in any order.
std::vector<ConfiguredDevice> readDeviceFile (std::istream& in)
{
    std::vector<ConfiguredDevice> devices;
    std::string line;
    bool inDevice = false;

    auto finish = [&]
    {
        // `inDevice` is tested first because `devices` is still empty when the first header
        // arrives, and back() on an empty vector is undefined.
        if (inDevice && ! devices.back().config.path.empty())
            return;

        if (inDevice)
            devices.pop_back(); // a device without a path cannot be opened: ignored
    };

    while (std::getline (in, line))
    {
        const auto text = trim (line);

        // A '#' starts a comment only at the beginning of a line; later in the line it belongs to
        // the value, so paths may contain it.
        if (text.empty() || text[0] == '#')
            continue;

        // Only this exact text opens a section. Any other bracketed line without '=' is skipped
        // below, and the keys after it still go to the current device.
        if (text == "[device]")
        {
            finish();
            devices.emplace_back();
            // DeviceConfig has both flags true, but here a string is null unless its key appears.
            // An empty "product =" line gives an empty string instead, because apply sets the
            // flag.
            devices.back().config.hasManufacturer = false;
            devices.back().config.hasProduct = false;
            inDevice = true;
            continue;
        }

        // The first '=' splits the line, so a value may itself contain '='.
        const auto equals = text.find ('=');

        if (! inDevice || equals == std::string::npos)
            continue;

        const auto key = trim (text.substr (0, equals));
        const auto value = trim (text.substr (equals + 1));
        // This key is stored beside the config, with its value taken literally: no escapes are
        // resolved.
        if (key == "received")
            devices.back().receivedFile = value;
        else
            apply (devices.back().config, key, value);


        // Collects the trimmed lines in file order, unknown keys included. Comments and blanks
        // around '=' leave the signature unchanged, while reordering keys or respelling a value
        // changes it.
        devices.back().signature += key + "=" + value + "\n";
    }

    // No header follows the last section, so its path is checked here.
    finish();
    return devices;
}

} // namespace hidsim::detail
