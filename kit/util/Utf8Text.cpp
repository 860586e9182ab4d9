/*
 * Walks the bytes one sequence at a time: the lead byte gives the length and the smallest value
 * that length may carry, each continuation byte adds six bits, and the finished value is
 * range-checked before the walk moves on.
 */
#include "kit/util/Utf8Text.h"

#include <cstdint>

juce::int64 firstInvalidUtf8 (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    std::size_t i = 0;

    while (i < size)
    {
        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        std::size_t length = 0;
        std::uint32_t value = 0, minimum = 0;

        if ((lead & 0xE0) == 0xC0)      { length = 2; value = lead & 0x1Fu; minimum = 0x80; }
        else if ((lead & 0xF0) == 0xE0) { length = 3; value = lead & 0x0Fu; minimum = 0x800; }
        else if ((lead & 0xF8) == 0xF0) { length = 4; value = lead & 0x07u; minimum = 0x10000; }
        else                            return static_cast<juce::int64> (i);

        // Tested before the loop below reads any continuation byte, which keeps those reads inside
        // the buffer.
        if (i + length > size)
            return static_cast<juce::int64> (i);

        for (std::size_t k = 1; k < length; ++k)
        {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return static_cast<juce::int64> (i);

            value = (value << 6) | (bytes[i + k] & 0x3Fu);
        }

        // The bytes C0 80, for instance, decode to 0, which is below the 0x80 minimum for two
        // bytes and so overlong.
        if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return static_cast<juce::int64> (i);

        i += length;
    }

    return -1;
}

