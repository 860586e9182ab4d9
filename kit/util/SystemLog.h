#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

/**
    Structured entries in the system's own log, where a log shipper collects them.

    Linux (SystemLogLinux.cpp): the journal, through sd_journal_sendv of libsystemd, which is
    opened at the first entry (never at start-up); `messageId` becomes MESSAGE_ID, every field
    a journal field of its own ("DEVICE_UPDATER_SERIAL=..."), beside MESSAGE, PRIORITY and
    SYSLOG_IDENTIFIER. Windows (SystemLogWindows.cpp): the Application event log under the
    source `identifier` (which the installer registers), event id `eventId`, with the message
    and then "NAME=value" per field as its insertion strings.

    A log that cannot be reached (no libsystemd, no journal, an unregistered source) is
    quietly no log: send returns false and the program goes on. Any thread.
*/
namespace SystemLog
{
    enum class Priority
    {
        error = 3,
        warning = 4,
        info = 6
    };

    struct Entry
    {
        juce::String identifier;   ///< the program: SYSLOG_IDENTIFIER, the event source
        juce::String messageId;    ///< 32 lowercase hex digits (a journal MESSAGE_ID)
        int eventId = 0;           ///< the Windows event id of the same kind, 1 to 65535
        Priority priority = Priority::info;
        juce::String message;      ///< one line
        std::vector<std::pair<juce::String, juce::String>> fields;   ///< upper-case names: A-Z, 0-9, _
    };

    /// True when the system's log took the entry.
    bool send (const Entry& entry);
}
