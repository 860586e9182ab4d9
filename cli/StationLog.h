#pragma once

#include "cli/DeviceResult.h"

#include <juce_core/juce_core.h>

/// The station's log: one CSV line per device result, appended to a file that keeps growing
/// across runs. The first line of a new (or empty) file names the columns:
/// time,device,serial,version_before,version_after,result,seconds
///
/// Fields follow RFC 4180 (quoted when they hold a comma, a quote or a line end). A text that a
/// device gave and that a spreadsheet would read as a formula (it begins with =, +, -, @, a tab
/// or a carriage return) is written with a leading apostrophe, so opening the log never runs it.
class StationLog final
{
public:
    /// The log at `file`; nothing is written until open().
    explicit StationLog (const juce::File& file);

    /// Checks that lines can be appended (the folder exists, the file is writable) and writes the
    /// column names into an empty file. The error text when not.
    juce::Result open();

    /// Appends one line (`time` in ISO 8601 with its offset, seconds to one decimal).
    juce::Result append (const DeviceResult& result, juce::Time time);

    /// The line for `result` at `time`, without a line end.
    static juce::String lineOf (const DeviceResult& result, juce::Time time);

    static constexpr const char* columnNames = "time,device,serial,version_before,version_after,result,seconds";

private:
    juce::Result appendText (const juce::String& text);

    juce::File file;
};
