/*
 * Builds one CSV line for a device result and adds it to the log file. Lines pass through lineOf,
 * which cleans and quotes the device's texts, to appendText, which open and append share. The file
 * is opened anew for each write and closed again afterwards, so no handle is held between results.
 */
#include "cli/StationLog.h"

#include "cli/Console.h"

namespace
{

/// A field as RFC 4180 writes it.
juce::String quoted (const juce::String& text)
{
    if (! text.containsAnyOf (",\"\r\n"))
        return text;

    // Inner quotes are doubled before the outer pair goes on: a"b,c becomes "a""b,c".
    return "\"" + text.replace ("\"", "\"\"") + "\"";
}

/// A text a device gave: its control characters replaced, and never read as a formula.
juce::String untrustedField (const juce::String& untrusted)
{
    auto text = Console::printable (untrusted);

    // The apostrophe goes in before quoting, so it ends up inside the quotes: =1,2 is written as
    // "'=1,2".
    if (text.isNotEmpty() && juce::String ("=+-@\t\r").containsChar (text[0]))
        text = "'" + text;

    return quoted (text);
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

    // A missing file also has size 0 and gets the column names. For a file with content the empty
    // text still opens it, so an unwritable log is reported here and not at the first result.
    return appendText (file.getSize() == 0 ? juce::String (columnNames) + "\n" : juce::String());
}

juce::Result StationLog::append (const DeviceResult& result, juce::Time time)
{
    return appendText (lineOf (result, time) + "\n");
}

juce::String StationLog::lineOf (const DeviceResult& result, juce::Time time)
{
    juce::StringArray fields;
    fields.add (time.toISO8601 (true));
    fields.add (untrustedField (result.path));
    fields.add (untrustedField (result.serial));
    fields.add (untrustedField (result.versionBefore));
    fields.add (untrustedField (result.versionAfter));
    fields.add (result.resultName());
    fields.add (juce::String (result.seconds, 1));
    return fields.joinIntoString (",");
}

juce::Result StationLog::appendText (const juce::String& text)
{
    juce::FileOutputStream out (file);   // appends to an existing file

    if (out.failedToOpen())
        return juce::Result::fail ("'" + file.getFullPathName() + "' cannot be written: " + out.getStatus().getErrorMessage());

    if (text.isNotEmpty())
    {
        // UTF-8 without a byte order mark; the null line ending leaves each "\n" as it is.
        out.writeText (text, false, false, nullptr);
        // The stream buffers, so a failed write may show in the status only after this.
        out.flush();
    }

    if (out.getStatus().failed())
        return juce::Result::fail ("'" + file.getFullPathName() + "' cannot be written: " + out.getStatus().getErrorMessage());

    return juce::Result::ok();
}
