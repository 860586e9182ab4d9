#pragma once

#include "station/DeviceResult.h"
#include "kit/util/SystemLog.h"

/**
    Each station result in the system's log as well as the CSV: the journal on Linux, the
    Application event log on Windows (SystemLog), with the CSV row's fields as fields of their
    own, so a line's log shipper or `journalctl -o json` collects them.

    Every result kind has its MESSAGE_ID (and Windows event id); the journal's message
    catalogue (packaging/linux/device-updater.catalog) explains each. Device texts are made
    printable (printableText) before they are logged. Any thread.
*/
namespace StationJournal
{
    struct Kind
    {
        const char* result;          ///< DeviceResult::resultName(): "success", "up_to_date", ...
        const char* messageId;
        int eventId;
        SystemLog::Priority priority;
    };

    /// Every kind, "other" last (a result without a kind of its own).
    const std::vector<Kind>& kinds();

    /// The kind of `resultName`; "other" for one not listed.
    const Kind& kindOf (const juce::String& resultName);

    /// The entry for `result`, the unit at the profile's slot `slot` (empty: none).
    SystemLog::Entry entryOf (const DeviceResult& result, const juce::String& slot);

    /// Logs `result`; false when the system's log did not take it.
    bool send (const DeviceResult& result, const juce::String& slot = {});
}
