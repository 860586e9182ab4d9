#include "trust/TrustedKeyFolders.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>

namespace
{

/// A known folder of the shell (shell32; the GUIDs come from libuuid, which juce_core links).
juce::File knownFolder (REFKNOWNFOLDERID id, const wchar_t* variable, const wchar_t* fallback)
{
    PWSTR path = nullptr;
    juce::File folder;

    if (SUCCEEDED (SHGetKnownFolderPath (id, KF_FLAG_DEFAULT, nullptr, &path)) && path != nullptr)
        folder = juce::File (juce::String (path));

    CoTaskMemFree (path);

    if (folder != juce::File())
        return folder;

    // The environment as the shell sets it, else the place Windows has used since Vista.
    const auto* value = _wgetenv (variable);

    if (value != nullptr && value[0] != 0)
        return juce::File (juce::String (value));

    return fallback != nullptr ? juce::File (juce::String (fallback)) : juce::File();
}

juce::File programData()
{
    return knownFolder (FOLDERID_ProgramData, L"ProgramData", L"C:\\ProgramData").getChildFile ("device-updater");
}

} // namespace

juce::File TrustedKeyFolders::system()
{
    return programData().getChildFile ("trusted-keys");
}

std::vector<juce::File> TrustedKeyFolders::standard()
{
    std::vector<juce::File> folders { system() };
    const auto appData = knownFolder (FOLDERID_RoamingAppData, L"APPDATA", nullptr);

    if (appData != juce::File())
        folders.push_back (appData.getChildFile ("device-updater").getChildFile ("trusted-keys"));

    return folders;
}

juce::File TrustedKeyFolders::systemPolicyFile()
{
    return programData().getChildFile ("policy");
}
