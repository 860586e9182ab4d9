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

} // namespace testsupport
