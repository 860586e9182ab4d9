#pragma once

#include "station/DeviceResult.h"
#include "station/StationLogFile.h"

#include <juce_core/juce_core.h>

#include <deque>
#include <memory>
#include <utility>

/// The station's log: one CSV line per device result, appended to a file that keeps growing
/// across runs and may be shared by several stations at once. The first line of a new (or
/// empty) file names the columns:
/// time,device,port,serial,version_before,version_after,result,seconds
///
/// Every line is written whole at the end of the file (StationLogFile), so two stations
/// logging into one file never overwrite or cut each other's lines, and the column names are
/// written once. Each result is exactly one line of valid UTF-8: a device's text has its
/// control characters (line ends among them) replaced as printableText does.
///
/// Fields follow RFC 4180 (quoted when they hold a comma or a quote). A text that a device
/// gave and that a spreadsheet would read as a formula (it begins with =, +, - or @) is
/// written with a leading apostrophe, so opening the log never runs it.
///
/// A station keeps each result (keep): one that cannot be written (a full disk, a file made
/// read-only) waits, with the ones after it, until a later writeWaiting can write them; a
/// station that has results waiting takes no further unit, so that no result goes unlogged.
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

    /// Keeps `result` at `time` for the log, after the results still waiting; writeWaiting
    /// appends them in order.
    void keep (const DeviceResult& result, juce::Time time);

    /// Appends the results still waiting, oldest first, each with its own time; the first that
    /// cannot be written stays waiting with those after it. Its problem when one does.
    juce::Result writeWaiting();

    /// The oldest result not in the log yet; null when none waits.
    const DeviceResult* firstWaiting() const noexcept   { return waiting.empty() ? nullptr : &waiting.front().first; }
    int getWaitingCount() const noexcept                 { return (int) waiting.size(); }

    /// The line for `result` at `time`, without a line end.
    static juce::String lineOf (const DeviceResult& result, juce::Time time);

    static constexpr const char* columnNames = "time,device,port,serial,version_before,version_after,result,seconds,key_id";

private:
    juce::File file;
    std::unique_ptr<StationLogFile> output;   ///< open from open() on
    std::deque<std::pair<DeviceResult, juce::Time>> waiting;   ///< kept, not in the log yet, oldest first
};
