/*
 * Formats device results as CSV lines and appends them through a StationLogFile. open() must
 * succeed before append() can write. Results can also be queued with keep() at any time, and
 * writeWaiting() later passes them to append() in order.
 */
#include "station/StationLog.h"

#include "device/DeviceText.h"

namespace
{

/// A field as RFC 4180 writes it.
juce::String csvField (const juce::String& text)
{
    if (! text.containsAnyOf (",\"\r\n"))
        return text;

    // Inner quotes are doubled: 5" unit becomes "5"" unit".
    return "\"" + text.replace ("\"", "\"\"") + "\"";
}

/// A text a device gave: its control characters replaced, and never read as a formula.
juce::String untrustedField (const juce::String& untrusted)
{
    auto text = printableText (untrusted);

    // The apostrophe goes in before the quoting, so it ends up inside the quotes: -1,2 becomes
    // "'-1,2".
    if (text.isNotEmpty() && juce::String ("=+-@").containsChar (text[0]))
        text = "'" + text;

    return csvField (text);
}

} // namespace

StationLog::StationLog (const juce::File& logFile)
    : file (logFile)
{
}

juce::Result StationLog::open()
{
    if (file.isDirectory())
        return juce::Result::fail ("'" + file.getFullPathName() + "' is a folder");

    if (! file.getParentDirectory().isDirectory())
        return juce::Result::fail ("the folder '" + file.getParentDirectory().getFullPathName() + "' does not exist");

    // Opened in a local first, so a failed open leaves `output` as it was.
    auto opened = std::make_unique<StationLogFile> (file);
    const auto result = opened->open (std::string (columnNames) + "\n");

    if (result.wasOk())
        output = std::move (opened);

    return result;
}

juce::Result StationLog::append (const DeviceResult& result, juce::Time time)
{
    if (output == nullptr)
        return juce::Result::fail ("'" + file.getFullPathName() + "' is not open");

    return output->append ((lineOf (result, time) + "\n").toStdString());
}

void StationLog::keep (const DeviceResult& result, juce::Time time)
{
    waiting.emplace_back (result, time);
}

juce::Result StationLog::writeWaiting()
{
    while (! waiting.empty())
    {
        const auto appended = append (waiting.front().first, waiting.front().second);

        // Leaving before pop_front keeps this result at the front, so a later call retries it
        // first and the order holds.
        if (appended.failed())
            return appended;

        waiting.pop_front();
    }

    return juce::Result::ok();
}

juce::String StationLog::lineOf (const DeviceResult& result, juce::Time time)
{
    // The order of the fields must match columnNames, because nothing else ties a value to its
    // column.
    juce::StringArray fields;
    fields.add (time.toISO8601 (true));
    fields.add (untrustedField (result.path));
    fields.add (untrustedField (result.port));
    fields.add (untrustedField (result.serial));
    fields.add (untrustedField (result.versionBefore));
    fields.add (untrustedField (result.versionAfter));
    fields.add (result.resultName());
    fields.add (juce::String (result.seconds, 1));
    fields.add (result.keyId);
    return fields.joinIntoString (",");
}
