#pragma once

#include <juce_core/juce_core.h>

/** Points the user's Documents and application-data folders into a fresh empty folder for
    its lifetime, puts the earlier ones back and deletes the folder afterwards.

    Linux (TemporaryHomeLinux.cpp): HOME becomes the folder (no XDG user-dirs file there: the
    Documents folder is HOME/Documents). Windows (TemporaryHomeWindows.cpp): the user's shell
    folders "Personal" and "AppData" in the registry name Documents and AppData\Roaming inside
    the folder; they belong to the user, not to the process, so the Windows tests run one
    process at a time.
*/
class TemporaryHome final
{
public:
    TemporaryHome();
    ~TemporaryHome();

    const juce::File& getFolder() const noexcept    { return folder; }

    /// The Documents folder inside the folder (made on Windows only, which names no folder
    /// that does not exist).
    juce::File getDocuments() const;

    /// The application-data folder inside the folder (made on Windows only).
    juce::File getApplicationData() const;

private:
    juce::File folder;
    juce::StringPairArray saved; ///< what was in force before, by name

    JUCE_DECLARE_NON_COPYABLE (TemporaryHome)
};
