// The station's results as entries of the system's log.

#include "station/StationJournal.h"
#include "station/Verdict.h"
#include "update/FirmwareImage.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{

// Turns the entry's list of fields into a map, so tests can compare or look up fields whatever
// their order. A name given twice keeps its last value.
std::map<juce::String, juce::String> fieldsOf (const SystemLog::Entry& entry)
{
    std::map<juce::String, juce::String> fields;

    for (auto& [name, value] : entry.fields)
        fields[name] = value;

    return fields;
}

} // namespace

TEST (StationJournal, AnEntryCarriesTheLogRowsFieldsAndItsKind)
{
    // The values are path, serial, version before, version after, exit code, seconds, port, result
    // name and key id. The result name is empty here, so the name "success" comes from the exit
    // code.
    const DeviceResult written { "/dev/hidraw3", "SN-1", "2.0.9", "2.1.0", ExitCode::success, 3.84, "1-2.1", "", "A1B2C3D4E5F60718" };
    const auto entry = StationJournal::entryOf (written, "left");
    const auto fields = fieldsOf (entry);

    EXPECT_EQ (entry.identifier, "device-updater");
    EXPECT_EQ (entry.messageId, "6dbff636ec2643c1829ce97adda8b060");
    EXPECT_EQ (entry.eventId, 1);
    EXPECT_EQ (entry.priority, SystemLog::Priority::info);
    // The message and the seconds field both round 3.84 to one decimal, 3.8.
    EXPECT_EQ (entry.message, "success: /dev/hidraw3 (slot left) port 1-2.1 serial SN-1 version 2.0.9 -> 2.1.0 in 3.8 s");

    const std::map<juce::String, juce::String> expected {
        { "DEVICE_UPDATER_RESULT", "success" }, { "DEVICE_UPDATER_EXIT_CODE", "0" }, { "DEVICE_UPDATER_DEVICE", "/dev/hidraw3" },
        { "DEVICE_UPDATER_PORT", "1-2.1" }, { "DEVICE_UPDATER_SERIAL", "SN-1" }, { "DEVICE_UPDATER_VERSION_BEFORE", "2.0.9" },
        { "DEVICE_UPDATER_VERSION_AFTER", "2.1.0" }, { "DEVICE_UPDATER_SECONDS", "3.8" }, { "DEVICE_UPDATER_KEY_ID", "A1B2C3D4E5F60718" },
        { "DEVICE_UPDATER_SLOT", "left" },
    };
    // Comparing whole maps makes an additional field fail the test as well as a missing or wrong
    // one.
    EXPECT_EQ (fields, expected);
}

TEST (StationJournal, EachResultHasItsKindAndADeviceTextStaysOneLine)
{
    struct Case
    {
        DeviceResult result;
        const char* messageId;
        SystemLog::Priority priority;
    };

    // A result name, where there is one, decides the kind before the exit code does: "up_to_date"
    // has its own id although the exit code is success. Without a name the kind follows the exit
    // code, so a failed write is an error and an older image a warning. The last row has a name
    // that no kind knows; it is still logged, and as an error, so that it stands out.
    const Case cases[] {
        { { "sim:a", "", "2.1.0", "", ExitCode::success, 0, "", "up_to_date", "" }, "06e6f2d3f64445bea6e631d9251818ab", SystemLog::Priority::info },
        { { "sim:a", "", "", "", ExitCode::writeFailed, 0, "", "", "" },          "66ba695713924995b3a63ac8e2dfede8", SystemLog::Priority::error },
        { { "sim:a", "", "", "", ExitCode::olderImage, 0, "", "", "" },           "540199ad87d44d1e9ae938d2cc68cec1", SystemLog::Priority::warning },
        { { "sim:a", "", "", "", ExitCode::success, 0, "", "a_new_kind", "" },    "40ecc816cd2145349bef15689b79bf64", SystemLog::Priority::error },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.result.resultName());
        const auto entry = StationJournal::entryOf (c.result, {});
        EXPECT_EQ (entry.messageId, c.messageId);
        EXPECT_EQ (entry.priority, c.priority);
        // An empty slot name leaves the field out altogether instead of writing it with an empty
        // value.
        EXPECT_EQ (fieldsOf (entry).count ("DEVICE_UPDATER_SLOT"), 0u) << "no slot named";
    }

    // The serial's second line has the form of a field of its own. Line ends must be gone from
    // both the message and the field, and the path's escape too.
    const DeviceResult hostile { "sim:\x1b[2J", "A\nMESSAGE_ID=forged", "", "", ExitCode::writeFailed, 0, "", "", "" };
    const auto entry = StationJournal::entryOf (hostile, {});
    EXPECT_FALSE (entry.message.containsAnyOf ("\n\r\x1b"));
    EXPECT_FALSE (fieldsOf (entry)["DEVICE_UPDATER_SERIAL"].containsAnyOf ("\n\r"));
    EXPECT_FALSE (fieldsOf (entry)["DEVICE_UPDATER_DEVICE"].containsChar ('\x1b'));
}

TEST (StationJournal, EveryVerdictHasAKindOfItsOwnAndEveryKindItsOwnIds)
{
    using Cause = UnitUpdate::Cause;
    FirmwareImage image;
    std::set<juce::String> ids;
    std::set<int> eventIds;

    for (auto& kind : StationJournal::kinds())
    {
        // insert() reports false in `second` when the id is already in the set, so two kinds that
        // share one fail here.
        EXPECT_TRUE (ids.insert (kind.messageId).second) << kind.result;
        EXPECT_TRUE (eventIds.insert (kind.eventId).second) << kind.result;
        // A message id is 128 bits written as 32 lower-case hex digits without dashes.
        EXPECT_EQ (juce::String (kind.messageId).length(), 32);
        EXPECT_TRUE (juce::String (kind.messageId).containsOnly ("0123456789abcdef"));
    }

    // The causes are listed by hand. A new one is checked only once it is added here, and it needs
    // a kind of its own in the journal's table.
    for (auto cause : { Cause::success, Cause::signatureRefused, Cause::upToDate, Cause::olderImage, Cause::noAccess, Cause::deviceBusy,
                        Cause::lockUnavailable, Cause::cannotOpen, Cause::writeFailed, Cause::imageChanged, Cause::stoppedBeforeWriting,
                        Cause::stopped, Cause::stoppedFinishing, Cause::stoppedVerifying, Cause::otherVersion, Cause::notBack })
    {
        UnitUpdate::Outcome outcome;
        outcome.cause = cause;
        const auto verdict = Verdict::of (outcome);
        SCOPED_TRACE (verdict.name);
        // "other" is the kind for names that the table lacks, so getting it means that a verdict
        // has no entry. The macro compares the characters; a plain != would compare pointers.
        EXPECT_STRNE (StationJournal::kindOf (verdict.name).result, "other");
    }
}
