#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

/** Points HOME at a fresh empty folder for its lifetime, so the user's Documents and
    application-data folders resolve inside it (no XDG user-dirs file there: the Documents
    folder is HOME/Documents). Restores HOME and deletes the folder afterwards.
*/
class TemporaryHome final
{
public:
    TemporaryHome()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("DeviceUpdaterHome", {}, false))
    {
        folder.createDirectory();

        if (const auto* old = std::getenv ("HOME"))
        {
            hadHome = true;
            oldHome = old;
        }

        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        if (hadHome)
            ::setenv ("HOME", oldHome.toRawUTF8(), 1);
        else
            ::unsetenv ("HOME");

        folder.deleteRecursively();
    }

    const juce::File& getFolder() const noexcept    { return folder; }
    juce::File getDocuments() const                 { return folder.getChildFile ("Documents"); }

private:
    juce::File folder;
    juce::String oldHome;
    bool hadHome = false;

    JUCE_DECLARE_NON_COPYABLE (TemporaryHome)
};
