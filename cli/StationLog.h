#pragma once

#include "cli/DeviceResult.h"
#include "cli/StationLogFile.h"

#include <juce_core/juce_core.h>

#include <memory>

/// The station's log: one CSV line per device result, appended to a file that keeps growing
/// across runs and may be shared by several stations at once. The first line of a new (or
/// empty) file names the columns:
/// time,device,port,serial,version_before,version_after,result,seconds
///
/// Every line is written whole at the end of the file (StationLogFile), so two stations
/// logging into one file never overwrite or cut each other's lines, and the column names are
/// written once. Each result is exactly one line of valid UTF-8: a device's text has its
/// control characters (line ends among them) replaced as Console::printable does.
///
/// Fields follow RFC 4180 (quoted when they hold a comma or a quote). A text that a device
/// gave and that a spreadsheet would read as a formula (it begins with =, +, - or @) is
/// written with a leading apostrophe, so opening the log never runs it.
class StationLog final
{
public:
    /// The log at `file`; nothing is written until open().
    explicit StationLog (const juce::File& file);

    /// Opens the file for appending (the folder must exist, the file be writable) and writes
    /// the column names into an empty file. The error text when not.
    juce::Result open();

    /// Appends one line (`time` in ISO 8601 with its offset, seconds to one decimal); fails
    /// when the log is not open.
    juce::Result append (const DeviceResult& result, juce::Time time);

    /// The line for `result` at `time`, without a line end.
    static juce::String lineOf (const DeviceResult& result, juce::Time time);

    static constexpr const char* columnNames = "time,device,port,serial,version_before,version_after,result,seconds,key_id";

private:
    juce::File file;
    std::unique_ptr<StationLogFile> output;   ///< open from open() on
};
