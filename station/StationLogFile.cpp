/*
 * Stores the file's path without opening it and words write failures with it.
 */
#include "station/StationLogFile.h"

StationLogFile::StationLogFile (const juce::File& logFile)
    : file (logFile)
{
}

juce::Result StationLogFile::failure (const juce::String& reason) const
{
    return juce::Result::fail ("'" + file.getFullPathName() + "' cannot be written: " + reason);
}
