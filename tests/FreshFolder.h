#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>
#include <system_error>

namespace testsupport
{

/// A new empty folder in the temporary folder, named after `prefix`, that this call made
/// itself. Test processes run side by side: finding a free name first and making the folder
/// afterwards would let two of them take the same folder, and the first to end would delete
/// it under the other. A folder that cannot be made at all is returned unmade, so that the
/// test fails where it uses it.
inline juce::File makeFreshFolder (const juce::String& prefix)
{
    const auto temporary = juce::File::getSpecialLocation (juce::File::tempDirectory);

    for (;;)
    {
        const auto candidate = temporary.getNonexistentChildFile (prefix, {}, false);
        std::error_code error;

        if (std::filesystem::create_directory (std::filesystem::u8path (candidate.getFullPathName().toStdString()), error)
            || error)
            return candidate;
    }
}

} // namespace testsupport
