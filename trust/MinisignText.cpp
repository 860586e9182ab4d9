/*
 * Splits signature and key files into lines and converts their base64 fields with libsodium.
 * Decoding is strict about both the characters and the resulting length, so callers can copy from
 * fixed offsets without checking the size again.
 */
#include "trust/MinisignText.h"

#include "trust/Sodium.h"

#include <sodium.h>

std::vector<std::string> MinisignText::linesOf (const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;

    // "a\r\nb\n" gives "a" and "b": after the last "\n" start equals the size and the loop ends.
    // One "\r" is dropped per line.
    while (start < text.size())
    {
        auto end = text.find ('\n', start);

        if (end == std::string::npos)
            end = text.size();

        auto line = text.substr (start, end - start);

        if (! line.empty() && line.back() == '\r')
            line.pop_back();

        lines.push_back (std::move (line));
        start = end + 1;
    }

    while (! lines.empty() && lines.back().empty())
        lines.pop_back();

    return lines;
}

std::optional<std::string> MinisignText::decodeField (const std::string& line, size_t expectedSize, juce::String& problem)
{
    if (! Sodium::ready())
    {
        problem = "libsodium could not be started";
        return std::nullopt;
    }

    if (line.empty())
    {
        problem = "the line is empty";
        return std::nullopt;
    }

    // Room for any decoding of the line: three bytes per four characters.
    std::string bytes (line.size() / 4 * 3 + 3, '\0');
    size_t size = 0;
    const char* end = nullptr;

    // With an end pointer given, libsodium stops at the first foreign character and can still
    // succeed, so end must also be compared with the end of the line. The null argument means no
    // characters are skipped, not even spaces.
    if (sodium_base642bin (reinterpret_cast<unsigned char*> (bytes.data()), bytes.size(), line.data(), line.size(),
                           nullptr, &size, &end, sodium_base64_VARIANT_ORIGINAL) != 0
        || end != line.data() + line.size())
    {
        problem = "the line is not valid base64";
        return std::nullopt;
    }

    if (size != expectedSize)
    {
        problem = "the line holds " + juce::String (static_cast<juce::int64> (size)) + " bytes instead of "
                  + juce::String (static_cast<juce::int64> (expectedSize));
        return std::nullopt;
    }

    // Cuts off the spare room: a 74-byte field takes 100 characters, for which 78 bytes were
    // reserved.
    bytes.resize (size);
    return bytes;
}

std::string MinisignText::encode (const void* data, size_t size)
{
    // The encoded length counts the terminating zero: 64 bytes need 89, of which 88 are text.
    std::string text (sodium_base64_ENCODED_LEN (size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64 (text.data(), text.size(), static_cast<const unsigned char*> (data), size, sodium_base64_VARIANT_ORIGINAL);
    text.resize (text.size() - 1);   // the terminating zero
    return text;
}
