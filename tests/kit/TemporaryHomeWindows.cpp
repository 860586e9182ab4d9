/*
 * Redirects two per-user shell folders by rewriting their registry values, keeping the earlier
 * strings in saved under the value names. The constructor creates each folder, reads the old value
 * and only then overwrites it; the destructor writes the non-empty saved values back before
 * deleting the folder.
 */
#include "kit/TemporaryHome.h"

#include "FreshFolder.h"

#include <windows.h>

namespace
{
    const wchar_t* const shellFolders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

    /// The value as stored (environment variables not expanded); empty when there is none.
    juce::String readShellFolder (const juce::String& name)
    {
        wchar_t value[MAX_PATH * 2] = {};
        // In bytes, not characters: with MAX_PATH at 260 this is 520 wide characters or 1040
        // bytes. A longer value makes the read fail and counts as none.
        DWORD size = sizeof (value);

        // RRF_NOEXPAND keeps variables such as %USERPROFILE% in the text, so the restored value
        // has its original form.
        if (::RegGetValueW (HKEY_CURRENT_USER, shellFolders, name.toWideCharPointer(),
                            RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, value, &size) != ERROR_SUCCESS)
            return {};

        return juce::String (value);
    }

    void writeShellFolder (const juce::String& name, const juce::String& value)
    {
        // The registry wants bytes including the terminator: "C:\" takes (3 + 1) * 2 = 8.
        const auto bytes = (DWORD) ((value.length() + 1) * sizeof (wchar_t));
        ::RegSetKeyValueW (HKEY_CURRENT_USER, shellFolders, name.toWideCharPointer(), REG_EXPAND_SZ,
                           value.toWideCharPointer(), bytes);
    }
} // namespace

TemporaryHome::TemporaryHome()
    : folder (testsupport::makeFreshFolder ("DeviceUpdaterHome"))
{
    for (auto [name, place] : { std::pair { "Personal", getDocuments() },
                                std::pair { "AppData", getApplicationData() } })
    {
        // Windows names no folder that does not exist.
        place.createDirectory();
        saved.set (name, readShellFolder (name));
        writeShellFolder (name, place.getFullPathName());
    }
}

TemporaryHome::~TemporaryHome()
{
    for (auto& name : saved.getAllKeys())
        if (saved[name].isNotEmpty())
            writeShellFolder (name, saved[name]);

    folder.deleteRecursively();
}

juce::File TemporaryHome::getDocuments() const        { return folder.getChildFile ("Documents"); }
juce::File TemporaryHome::getApplicationData() const  { return folder.getChildFile ("AppData").getChildFile ("Roaming"); }
