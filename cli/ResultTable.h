#pragma once

#include "station/DeviceResult.h"
#include "cli/JsonLine.h"

#include <vector>

class Console;

/// The summary at the end of `flash --all`: one row per device, in the order they were added.
class ResultTable final
{
public:
    void add (const DeviceResult& row)      { rows.push_back (row); }

    /// The rows as aligned columns (device, serial, version before and after, result,
    /// seconds; "-" for an empty text), then one line with the counts and the exit code.
    void print (const Console&) const;

    /// A "summary" record: "devices", "succeeded", "failed", "result" and "exit_code" of `worst`.
    JsonLine toRecord (ExitCode worst) const;

private:
    int countSucceeded() const;

    std::vector<DeviceResult> rows;
};
