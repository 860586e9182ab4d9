#include "app/ImageArgument.h"

#include <filesystem>
#include <system_error>

juce::File ImageArgument::find (const juce::StringArray& arguments, const juce::File& workingDirectory)
{
    if (arguments.size() != 1 || arguments[0].isEmpty())
        return {};

    const auto file = workingDirectory.getChildFile (arguments[0]);
    return isRegularFile (file) ? file : juce::File();
}

bool ImageArgument::isRegularFile (const juce::File& file)
{
    if (file == juce::File())
        return false;

    // UTF-8 on both systems: a narrow path on Windows would be read in the ANSI code page.
    std::error_code error;
    return std::filesystem::is_regular_file (std::filesystem::u8path (file.getFullPathName().toStdString()), error);
}
