/*
 * Turns device texts and paths into strings that hold only valid code points. The converters
 * gather code points in a vector, put U+FFFD where the input names no character, and end the
 * vector with a 0 for juce::CharPointer_UTF32. UTF-8 input goes through codePointsOfUtf8 first;
 * printableText then replaces control characters as well.
 */
#include "device/DeviceText.h"

#include <cstdint>
#include <cwchar>
#include <vector>

namespace
{

constexpr char32_t replacement = 0xfffd;

bool isSurrogate (std::uint32_t unit) noexcept       { return unit >= 0xd800 && unit <= 0xdfff; }
bool isHighSurrogate (std::uint32_t unit) noexcept   { return unit >= 0xd800 && unit <= 0xdbff; }
bool isLowSurrogate (std::uint32_t unit) noexcept    { return unit >= 0xdc00 && unit <= 0xdfff; }

} // namespace

juce::String textFromDevice (const wchar_t* text)
{
    return text != nullptr ? textFromDevice (text, std::wcslen (text)) : juce::String();
}

juce::String textFromDevice (const wchar_t* text, std::size_t length)
{
    if (text == nullptr || length == 0)
        return {};

    std::vector<juce::juce_wchar> characters;
    characters.reserve (length + 1);

    for (std::size_t i = 0; i < length; ++i)
    {
        // wchar_t may be signed: take the unit's bits as they are.
        const auto unit = static_cast<std::uint32_t> (text[i]) & (sizeof (wchar_t) == 2 ? 0xffffu : 0xffffffffu);

        if constexpr (sizeof (wchar_t) == 2)
        {
            // A high surrogate that is the last unit, or that no low surrogate follows, falls
            // through to the replacement below. The unit after it is not consumed and is looked at
            // on its own in the next round.
            if (isHighSurrogate (unit) && i + 1 < length)
            {
                const auto next = static_cast<std::uint32_t> (text[i + 1]) & 0xffffu;

                if (isLowSurrogate (next))
                {
                    // For example D83D DE00: 0x10000 + (0x3d << 10) + 0x200 = 0x1f600.
                    characters.push_back (static_cast<juce::juce_wchar> (0x10000 + ((unit - 0xd800) << 10) + (next - 0xdc00)));
                    ++i;
                    continue;
                }
            }
        }

        // A 0 is replaced too: the string made below ends at the first 0 and would lose the rest.
        const bool named = unit != 0 && unit <= 0x10ffff && ! isSurrogate (unit);
        characters.push_back (static_cast<juce::juce_wchar> (named ? unit : replacement));
    }

    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}

juce::String pathFromDevice (const char* utf8)
{
    std::vector<juce::juce_wchar> characters;

    for (const auto c : codePointsOfUtf8 (utf8))
        characters.push_back (static_cast<juce::juce_wchar> (c));

    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}

std::u32string codePointsOfUtf8 (const char* bytes)
{
    std::u32string result;

    if (bytes == nullptr)
        return result;

    const auto* p = reinterpret_cast<const unsigned char*> (bytes);

    while (*p != 0)
    {
        const auto lead = *p;

        if (lead < 0x80)
        {
            result.push_back (lead);
            ++p;
            continue;
        }

        // The sequence's length and the range its second byte must fall in (RFC 3629: this
        // excludes overlong forms, encoded surrogates and values past U+10FFFF).
        int extra = 0;
        unsigned char low = 0x80, high = 0xbf;
        std::uint32_t code = 0;

        if (lead >= 0xc2 && lead <= 0xdf)        { extra = 1; code = lead & 0x1fu; }
        else if (lead == 0xe0)                   { extra = 2; code = lead & 0x0fu; low = 0xa0; }
        else if (lead == 0xed)                   { extra = 2; code = lead & 0x0fu; high = 0x9f; }
        else if (lead >= 0xe1 && lead <= 0xef)   { extra = 2; code = lead & 0x0fu; }
        else if (lead == 0xf0)                   { extra = 3; code = lead & 0x07u; low = 0x90; }
        else if (lead >= 0xf1 && lead <= 0xf3)   { extra = 3; code = lead & 0x07u; }
        else if (lead == 0xf4)                   { extra = 3; code = lead & 0x07u; high = 0x8f; }

        // The lead is consumed whatever follows, so an ill-formed piece still moves the loop on by
        // at least one byte.
        ++p;

        if (extra == 0)
        {
            result.push_back (replacement);   // a continuation byte alone, or a byte no sequence starts with
            continue;
        }

        bool complete = true;

        for (int k = 0; k < extra; ++k)
        {
            const auto next = *p;
            const auto lowest = k == 0 ? low : static_cast<unsigned char> (0x80);
            const auto highest = k == 0 ? high : static_cast<unsigned char> (0xbf);

            // The terminating 0 lies outside these ranges, so a sequence cut short by the end of
            // the text stops here and nothing past the end is read. E2 82 41 gives one U+FFFD and
            // then 'A'.
            if (next < lowest || next > highest)
            {
                complete = false;   // the bytes so far are one ill-formed piece; `next` starts anew
                break;
            }

            // E2 82 AC grows from 0x2 to 0x82 to 0x20ac, the euro sign.
            code = (code << 6) | (next & 0x3fu);
            ++p;
        }

        result.push_back (complete ? static_cast<char32_t> (code) : replacement);
    }

    return result;
}

juce::String printableText (const juce::String& untrusted)
{
    std::vector<juce::juce_wchar> characters;

    // Ill-formed UTF-8 comes out of the decoding as U+FFFD already.
    for (const auto c : codePointsOfUtf8 (untrusted.toRawUTF8()))
    {
        // Tested on code points, not bytes: 0x80 to 0x9f also occur as continuation bytes of
        // ordinary characters. Tabs and line breaks count as controls and are replaced.
        const bool control = c < 0x20 || (c >= 0x7f && c < 0xa0);
        characters.push_back (static_cast<juce::juce_wchar> (control ? 0xfffd : c));
    }

    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}
