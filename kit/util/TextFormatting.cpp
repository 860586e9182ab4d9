/*
 * Turns bit patterns and byte sizes into display text. One size function either groups the plain
 * digits or scales by 1024 with fewer decimals as the value grows. The other scales in its own
 * loop and appends a grouped count, so the same size can read differently in each.
 */
#include "TextFormatting.h"

#include <cmath>

juce::String binaryText (juce::uint32 value, int numBits)
{
    // A larger count would shift by 32 or more below, which is undefined.
    numBits = juce::jmin (numBits, 32);
    juce::String text;

    for (int i = 0; i < numBits; ++i)
    {
        const auto mask = (juce::uint32) 1 << (numBits - 1 - i);
        text << juce::String::formatted ("%d", (value & mask) != 0 ? 1 : 0);

        if ((i + 1) % 4 == 0)
            text << " ";
    }

    return text.trim();
}

//==============================================================================
namespace
{
    juce::String groupedDigits (double value)
    {
        juce::StringArray groups;

        while (value >= 1000.0)
        {
            // Groups come off the low end: 1234567 yields "567", then "234", and leaves 1 for the
            // front.
            const auto remainder = std::fmod (value, 1000.0);
            groups.insert (0, juce::String::formatted ("%03.0f", remainder));
            value = (value - remainder) / 1000.0;
        }

        if (value > 0.0)
            groups.insert (0, juce::String::formatted ("%.0f", value));

        return groups.joinIntoString (",");
    }

    juce::String sizeWithUnit (double bytes)
    {
        static const char* const units[] = { "B", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB", "BB" };
        constexpr int numUnits = (int) std::size (units);

        // This also keeps zero and negative sizes away from the logarithm.
        if (bytes < 1024.0)
            return juce::String::formatted ("%.0f ", bytes) + units[0];

        const auto index = (int) (std::log (bytes) / std::log (1024.0));

        if (index >= numUnits)
            return "too large";

        const auto value = bytes / std::pow (1024.0, index);
        // The limits are exclusive: 102400 bytes is exactly 100 and gives "100.00 KB".
        const auto* format = value > 100.0 ? "%.1f " : (value > 10.0 ? "%.2f " : "%.3f ");
        return juce::String::formatted (format, value) + units[index];
    }

    /// "%.0lf <unit>" for whole values (fraction below 0.001), else "%.3lf <unit>".
    juce::String unitText (double value, const char* unit)
    {
        // Only a fraction just above a whole number counts: 1.0004 prints as "1", but 1.9996 as
        // "2.000".
        const auto whole = value - std::floor (value) < 0.001;
        return juce::String::formatted (whole ? "%.0lf " : "%.3lf ", value) + unit;
    }

    juce::String groupedByteCount (juce::int64 count)
    {
        juce::String text;

        // Stops below a million, so the last two groups fit an int and print together: 1234567
        // leaves 1234 and ",567". Negative counts skip both steps and print ungrouped.
        while (count >= 1000000)
        {
            text = juce::String::formatted (",%03d", (int) (count % 1000)) + text;
            count /= 1000;
        }

        if (count >= 1000)
            return juce::String::formatted ("%d,%03d", (int) (count / 1000), (int) (count % 1000)) + text;

        return juce::String::formatted ("%lld", (long long) count) + text;
    }
}

juce::String byteSizeText (double bytes, bool groupDigits)
{
    return groupDigits ? groupedDigits (bytes) : sizeWithUnit (bytes);
}

juce::String sizeTextWithByteCount (double bytes)
{
    juce::String size;

    if (bytes < 1024.0)
    {
        size = juce::String::formatted ("%.0lf Bytes", bytes);
    }
    else
    {
        static const char* const units[] = { "KB", "MB", "GB" };
        auto value = bytes / 1024.0;

        for (auto* unit : units)
        {
            if (value < 1024.0)
            {
                size = unitText (value, unit);
                break;
            }

            value /= 1024.0;
        }

        // The loop has divided once more after GB, so the value is already in TB; larger sizes
        // stay in TB.
        if (size.isEmpty())
            size = unitText (value, "TB");
    }

    // Truncated to a 64-bit count, held inside the range of one.
    return size + " (" + groupedByteCount ((juce::int64) juce::jlimit (-9.2e18, 9.2e18, bytes)) + ")";
}
