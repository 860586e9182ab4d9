/*
 * Formats the collected device results for people or for programs. print() turns headings and rows
 * into cells of text, measures them all, then writes padded lines and a closing count. toRecord()
 * gives only the totals, and both take their successes from countSucceeded().
 */
#include "cli/ResultTable.h"

#include "cli/Console.h"
#include "cli/ConsoleLanguage.h"
#include "cli/LabelColumn.h"

#include <algorithm>
#include <array>

namespace
{

// The heading list and cellsOf must both fill this many cells in the same order, since columns are
// matched by position alone.
constexpr std::size_t columnCount = 6;
using Cells = std::array<juce::String, columnCount>;

// Text from a device passes through Console::printable before it is measured or written, so the
// widths match what is shown.
juce::String cellText (const juce::String& untrusted)
{
    return untrusted.isEmpty() ? juce::String ("-") : Console::printable (untrusted);
}

Cells cellsOf (const DeviceResult& row)
{
    // The seconds get one decimal, so 12.34 becomes "12.3".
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
    // The headings in the program's language; the results stay the names --json gives.
    using ConsoleLanguage::text;
    // The headings are the first line of the table, so they widen a column just as a long value
    // does.
    std::vector<Cells> lines { { text ("cli.all.device"), text ("cli.all.serial"), text ("cli.all.before"), text ("cli.all.after"),
                                 text ("cli.all.result"), text ("cli.all.seconds") } };

    for (auto& row : rows)
        lines.push_back (cellsOf (row));

    std::array<int, columnCount> widths {};

    // Widths come from LabelColumn::columnsOf, and the padding below must use the same measure or
    // the columns drift apart.
    for (auto& cells : lines)
        for (std::size_t column = 0; column < columnCount; ++column)
            widths[column] = std::max (widths[column], LabelColumn::columnsOf (cells[column]));

    for (auto& cells : lines)
    {
        juce::String line;

        // Cells are filled to the column width plus two spaces: a 4-column text in a column of 6
        // gets 4 spaces. The last column gets none, so lines have no trailing padding.
        for (std::size_t column = 0; column < columnCount; ++column)
            line << cells[column]
                 << (column + 1 < columnCount ? juce::String::repeatedString (" ", widths[column] + 2 - LabelColumn::columnsOf (cells[column]))
                                              : juce::String());

        console.line (line);
    }

    const auto succeeded = countSucceeded();
    const auto total = static_cast<int> (rows.size());
    // A total of zero takes the "many" sentence. Failed is whatever did not end in
    // ExitCode::success.
    console.line (ConsoleLanguage::text (total == 1 ? "cli.all.summaryOne" : "cli.all.summaryMany",
                                         { { "count", juce::String (total) }, { "succeeded", juce::String (succeeded) },
                                           { "failed", juce::String (total - succeeded) } }));
}

JsonLine ResultTable::toRecord (ExitCode worst) const
{
    const auto succeeded = countSucceeded();
    JsonLine record ("summary");
    // The counts come from the rows, but the result and exit code come from the caller's worst,
    // which is not compared with them.
    record.integer ("devices", static_cast<juce::int64> (rows.size()))
          .integer ("succeeded", succeeded)
          .integer ("failed", static_cast<juce::int64> (rows.size()) - succeeded)
          .text ("result", nameOf (worst))
          .integer ("exit_code", toInt (worst));
    return record;
}
