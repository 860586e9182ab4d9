/*
 * Turns a device result into one system log entry and sends it. The result's name picks a row of a
 * fixed table, which gives the message id, event id and priority. The entry then carries the same
 * facts twice: as a readable sentence and as separate fields.
 */
#include "station/StationJournal.h"

#include "device/DeviceText.h"

const std::vector<StationJournal::Kind>& StationJournal::kinds()
{
    using P = SystemLog::Priority;
    // "other" must stay the last row, because kindOf falls back to the back of the table. Each
    // name must match what resultName() gives, or the result is logged as "other".
    static const std::vector<Kind> table {
        { "success",            "6dbff636ec2643c1829ce97adda8b060", 1,  P::info },
        { "up_to_date",         "06e6f2d3f64445bea6e631d9251818ab", 2,  P::info },
        { "write_failed",       "66ba695713924995b3a63ac8e2dfede8", 3,  P::error },
        { "not_verified",       "d9f45fe9d30f4a318f9d8d116d560e4d", 4,  P::error },
        { "cannot_open_device", "7630554c75664d8f93fde5051abe7b0d", 5,  P::error },
        { "device_busy",        "cb6c8a041d79452d9d7fe4a38d2f7778", 6,  P::warning },
        { "older_image",        "540199ad87d44d1e9ae938d2cc68cec1", 7,  P::warning },
        { "signature_refused",  "7257bfeaf04e4c4fa5d548fcffe9a9b7", 8,  P::error },
        { "invalid_image",      "aef4ea4369b74b85b8c408da563d8f2b", 9,  P::error },
        { "interrupted",        "b2804ec3cb9946198fe363c901bef541", 10, P::error },
        { "no_device",          "5181336db9fd47ca81fbbbb4ad3bac6d", 11, P::error },
        { "other",              "40ecc816cd2145349bef15689b79bf64", 12, P::error },
    };

    return table;
}

const StationJournal::Kind& StationJournal::kindOf (const juce::String& resultName)
{
    for (auto& kind : kinds())
        if (resultName == kind.result)
            return kind;

    // For example "usage_error" has no row, so it gets event id 12 and error priority, while the
    // message and the result field still show its own name.
    return kinds().back();
}

SystemLog::Entry StationJournal::entryOf (const DeviceResult& result, const juce::String& slot)
{
    // Looked up by name and not by exit code, since "up_to_date" is a name that differs from
    // nameOf of its code.
    const auto& kind = kindOf (result.resultName());
    const auto text = [] (const juce::String& untrusted) { return printableText (untrusted); };
    const auto shown = [&text] (const juce::String& untrusted) { return untrusted.isNotEmpty() ? text (untrusted) : juce::String ("-"); };

    SystemLog::Entry entry;
    entry.identifier = "device-updater";
    entry.messageId = kind.messageId;
    entry.eventId = kind.eventId;
    entry.priority = kind.priority;
    // An empty text shows as "-" to keep the sentence readable, such as "success: /dev/hidraw3
    // (slot 2) port 1-2 serial - version 1.0 -> 1.1 in 12.3 s".
    entry.message = result.resultName() + ": " + text (result.path) + (slot.isNotEmpty() ? " (slot " + text (slot) + ")" : juce::String())
                    + " port " + shown (result.port) + " serial " + shown (result.serial) + " version " + shown (result.versionBefore)
                    + " -> " + shown (result.versionAfter) + " in " + juce::String (result.seconds, 1) + " s";

    // Unlike in the message, a missing text stays empty here, so a reader of the fields never
    // takes "-" for a value.
    entry.fields = { { "DEVICE_UPDATER_RESULT", result.resultName() },
                     { "DEVICE_UPDATER_EXIT_CODE", juce::String (toInt (result.result)) },
                     { "DEVICE_UPDATER_DEVICE", text (result.path) },
                     { "DEVICE_UPDATER_PORT", text (result.port) },
                     { "DEVICE_UPDATER_SERIAL", text (result.serial) },
                     { "DEVICE_UPDATER_VERSION_BEFORE", text (result.versionBefore) },
                     { "DEVICE_UPDATER_VERSION_AFTER", text (result.versionAfter) },
                     { "DEVICE_UPDATER_SECONDS", juce::String (result.seconds, 1) },
                     { "DEVICE_UPDATER_KEY_ID", result.keyId } };

    // Without a slot the field is left out altogether, not sent empty.
    if (slot.isNotEmpty())
        entry.fields.push_back ({ "DEVICE_UPDATER_SLOT", text (slot) });

    return entry;
}

bool StationJournal::send (const DeviceResult& result, const juce::String& slot)
{
    return SystemLog::send (entryOf (result, slot));
}
