#include "TextFormatting.h"

#include <cmath>

namespace juce
{

String binaryText (uint32 value, int numBits)
{
    numBits = jmin (numBits, 32);
    String text;

    for (int i = 0; i < numBits; ++i)
    {
        const auto mask = (uint32) 1 << (numBits - 1 - i);
        text << String::formatted ("%d", (value & mask) != 0 ? 1 : 0);

        if ((i + 1) % 4 == 0)
            text << " ";
    }

    return text.trim();
}

//==============================================================================
namespace
{
    String groupedDigits (double value)
    {
        StringArray groups;

        while (value >= 1000.0)
        {
            const auto remainder = std::fmod (value, 1000.0);
            groups.insert (0, String::formatted ("%03.0f", remainder));
            value = (value - remainder) / 1000.0;
        }

        if (value > 0.0)
            groups.insert (0, String::formatted ("%.0f", value));

        return groups.joinIntoString (",");
    }

    String sizeWithUnit (double bytes)
    {
        static const char* const units[] = { "B", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB", "BB" };
        constexpr int numUnits = (int) std::size (units);

        if (bytes < 1024.0)
            return String::formatted ("%.0f ", bytes) + units[0];

        const auto index = (int) (std::log (bytes) / std::log (1024.0));

        if (index >= numUnits)
            return "too large";

        const auto value = bytes / std::pow (1024.0, index);
        const auto* format = value > 100.0 ? "%.1f " : (value > 10.0 ? "%.2f " : "%.3f ");
        return String::formatted (format, value) + units[index];
    }

    /// "%.0lf <unit>" for whole values (fraction below 0.001), else "%.3lf <unit>".
    String unitText (double value, const char* unit)
    {
        const auto whole = value - std::floor (value) < 0.001;
        return String::formatted (whole ? "%.0lf " : "%.3lf ", value) + unit;
    }

    String groupedByteCount (int64 count)
    {
        String text;

        while (count >= 1000000)
        {
            text = String::formatted (",%03d", (int) (count % 1000)) + text;
            count /= 1000;
        }

        if (count >= 1000)
            return String::formatted ("%d,%03d", (int) (count / 1000), (int) (count % 1000)) + text;

        return String::formatted ("%lld", (long long) count) + text;
    }
}

String byteSizeText (double bytes, bool groupDigits)
{
    return groupDigits ? groupedDigits (bytes) : sizeWithUnit (bytes);
}

String sizeTextWithByteCount (double bytes)
{
    String size;

    if (bytes < 1024.0)
    {
        size = String::formatted ("%.0lf Bytes", bytes);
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

        if (size.isEmpty())
            size = unitText (value, "TB");
    }

    // Truncated to a 64-bit count, held inside the range of one.
    return size + " (" + groupedByteCount ((int64) jlimit (-9.2e18, 9.2e18, bytes)) + ")";
}

} // namespace juce
