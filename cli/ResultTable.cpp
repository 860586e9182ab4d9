#include "cli/ResultTable.h"

#include "cli/Console.h"

#include <algorithm>
#include <array>

namespace
{

constexpr std::size_t columnCount = 6;
using Cells = std::array<juce::String, columnCount>;

juce::String cellText (const juce::String& untrusted)
{
    return untrusted.isEmpty() ? juce::String ("-") : Console::printable (untrusted);
}

Cells cellsOf (const DeviceResult& row)
{
    return { cellText (row.path), cellText (row.serial), cellText (row.versionBefore), cellText (row.versionAfter),
             row.resultName(), juce::String (row.seconds, 1) };
}

} // namespace

int ResultTable::countSucceeded() const
{
    return static_cast<int> (std::count_if (rows.begin(), rows.end(), [] (auto& row) { return row.result == ExitCode::success; }));
}

void ResultTable::print (const Console& console) const
{
    std::vector<Cells> lines { { "device", "serial", "before", "after", "result", "seconds" } };

    for (auto& row : rows)
        lines.push_back (cellsOf (row));

    std::array<int, columnCount> widths {};

    for (auto& cells : lines)
        for (std::size_t column = 0; column < columnCount; ++column)
            widths[column] = std::max (widths[column], cells[column].length());

    for (auto& cells : lines)
    {
        juce::String text;

        for (std::size_t column = 0; column < columnCount; ++column)
            text << (column + 1 < columnCount ? cells[column].paddedRight (' ', widths[column] + 2) : cells[column]);

        console.line (text);
    }

    const auto succeeded = countSucceeded();
    const auto total = static_cast<int> (rows.size());
    console.line (juce::String (total) + (total == 1 ? " device: " : " devices: ") + juce::String (succeeded) + " succeeded, "
                  + juce::String (total - succeeded) + " did not");
}

JsonLine ResultTable::toRecord (ExitCode worst) const
{
    const auto succeeded = countSucceeded();
    JsonLine record ("summary");
    record.integer ("devices", static_cast<juce::int64> (rows.size()))
          .integer ("succeeded", succeeded)
          .integer ("failed", static_cast<juce::int64> (rows.size()) - succeeded)
          .text ("result", nameOf (worst))
          .integer ("exit_code", toInt (worst));
    return record;
}
