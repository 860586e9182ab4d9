/*
 * Compares version texts in two ways: isOlder orders them as numbers through parseDotted, while
 * isSame compares the trimmed texts, so "2.1" and "2.1.0" are neither older nor the same.
 */
#include "update/FirmwareVersion.h"

std::optional<std::vector<int>> FirmwareVersion::parseDotted (const juce::String& text)
{
    const auto parts = juce::StringArray::fromTokens (text, ".", {});

    // An empty text gives no parts, so the loop below would let it through as a version without
    // numbers.
    if (text.isEmpty() || parts.size() > 8)
        return std::nullopt;

    std::vector<int> numbers;

    for (auto& part : parts)
    {
        // At most nine digits: every part fits an int.
        if (part.isEmpty() || part.length() > 9 || ! part.containsOnly ("0123456789"))
            return std::nullopt;

        numbers.push_back (part.getIntValue());
    }

    return numbers;
}

bool FirmwareVersion::isOlder (const juce::String& candidate, const juce::String& current)
{
    const auto a = parseDotted (candidate);
    const auto b = parseDotted (current);

    if (! a || ! b)
        return false;

    // Numbers decide, not characters: "2.9" is older than "2.10" because 9 < 10.
    for (size_t i = 0; i < std::max (a->size(), b->size()); ++i)
    {
        const auto x = i < a->size() ? (*a)[i] : 0;
        const auto y = i < b->size() ? (*b)[i] : 0;

        if (x != y)
            return x < y;
    }

    return false;
}

bool FirmwareVersion::isSame (const juce::String& expected, const juce::String& reported)
{
    return expected.trim().isNotEmpty() && expected.trim() == reported.trim();
}
