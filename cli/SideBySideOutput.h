#pragma once

#include "station/DeviceFlash.h"
#include "cli/JsonLine.h"
#include "cli/ProgressWriter.h"

#include <map>
#include <memory>

class Console;

/// What units updated side by side (`flash --all`, `station`) print: plain lines that begin
/// with the unit's path, or NDJSON records that carry "device" and "serial" — the same
/// records for both commands, one "result" per unit. Message thread only.
class SideBySideOutput final
{
public:
    /// `console` must outlive this object. With `plainProgress` off, plain output leaves out
    /// the lines of progress (the records of --json always have them).
    SideBySideOutput (const Console& console, bool json, bool plainProgress);
    ~SideBySideOutput();

    /// The unit as `list` shows it, with the version it gave when it was asked.
    void device (const DeviceFlash&, bool versionAsked, const juce::String& version) const;
    void writing (const DeviceFlash&);
    void progress (const DeviceFlash&, juce::int64 bytesDone);
    void finishing (const DeviceFlash&, int secondsLeft);
    void verifying (const DeviceFlash&, const juce::String& expectedVersion) const;

    /// The verdict: a "result" record, or the sentence (stdout for a success, stderr otherwise).
    void ended (const DeviceFlash&);

    bool isJson() const noexcept     { return json; }

private:
    JsonLine recordOf (const char* event, const DeviceFlash&) const;

    const Console& console;
    const bool json;
    const bool plainProgress;
    std::map<const DeviceFlash*, std::unique_ptr<ProgressWriter>> progressOf;
    std::map<const DeviceFlash*, bool> finishingShown;
};
