#pragma once

// Small helpers shared by the firmware image and write thread tests.

#include "FreshFolder.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace testsupport
{

/// A folder of its own under the system's temporary folder, deleted with this object.
class TempFolder final
{
public:
    TempFolder() : folder (makeFreshFolder ("du-update-test")) {}

    ~TempFolder()    { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const    { return folder.getChildFile (name); }

    /// Writes the bytes to a new file in the folder and returns its full path.
    juce::String write (const juce::String& name, const std::vector<std::uint8_t>& bytes) const
    {
        auto f = file (name);
        f.deleteFile();
        f.replaceWithData (bytes.data(), bytes.size());
        return f.getFullPathName();
    }

private:
    juce::File folder;
};

/// Installs a catalogue with the language key, the two description labels and the line of an
/// unsigned image ("Not signed"), and removes
/// it again when destroyed (juce::translate then returns its keys unchanged).
class ScopedCatalogue final
{
public:
    ScopedCatalogue (const juce::String& langKey, const juce::String& productLabel, const juce::String& versionLabel)
    {
        const auto text = "language: Test\n\"langKey\"=\"" + langKey + "\"\n"
                        + "\"Product:\"=\"" + productLabel + "\"\n"
                        + "\"Version:\"=\"" + versionLabel + "\"\n"
                        + "\"signature.none\"=\"Not signed\"\n";
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (text, false));
    }

    ~ScopedCatalogue()    { juce::LocalisedStrings::setCurrentMappings (nullptr); }
};

/// The firmware bytes that data reports (65 bytes, 0x01 in byte 1, 60 payload bytes from byte
/// 5) carried to a device, in the order they arrived; other reports are left out.
inline std::vector<std::uint8_t> payloadOfReports (const std::vector<std::vector<std::uint8_t>>& reports)
{
    std::vector<std::uint8_t> payload;

    for (const auto& report : reports)
        if (report.size() == 65 && report[1] == 0x01)
            payload.insert (payload.end(), report.begin() + 5, report.end());

    return payload;
}

} // namespace testsupport
