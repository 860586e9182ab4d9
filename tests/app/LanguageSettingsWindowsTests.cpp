// The settings file at its Windows place: the folder VEK_ODM\USB_HID_Updater in the Documents
// folder that Windows names for the user, written with backslashes, kept across a restart.

#include "app/LanguageSettings.h"
#include "kit/TemporaryHome.h"
#include "kit/util/SettingsFiles.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

namespace
{
/// The user's Documents folder as Windows itself answers, without JUCE.
juce::String windowsDocumentsFolder()
{
    wchar_t path[MAX_PATH] = {};

    if (FAILED (::SHGetFolderPathW (nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path)))
        return {};

    return juce::String (path);
}

std::unique_ptr<LanguageSettings> startProgram (const juce::String& systemKey)
{
    auto settings = std::make_unique<LanguageSettings> ("VEK_ODM/USB_HID_Updater", "config.cfg",
                                                        [systemKey] { return systemKey; });
    settings->addBuiltInLanguages();
    settings->setLanguage (settings->getLanguageKey());
    return settings;
}
} // namespace

TEST (LanguageSettingsOnWindows, TheFileLiesInTheUsersDocumentsFolderAndOutlivesTheProgram)
{
    TemporaryHome home;
    const auto documents = windowsDocumentsFolder();
    ASSERT_TRUE (documents.isNotEmpty());

    {
        auto first = startProgram ("en-US");
        EXPECT_EQ (getSettingsPath(), documents + "\\VEK_ODM\\USB_HID_Updater\\");
        first->setLanguage ("zh-CN");
    }

    const juce::File file (documents + "\\VEK_ODM\\USB_HID_Updater\\config.cfg");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getSize(), 32);

    juce::LocalisedStrings::setCurrentMappings (nullptr);
    auto restarted = startProgram ("en-US");
    EXPECT_EQ (restarted->getLanguageKey(), "zh-CN") << "the choice was not read back";
    EXPECT_EQ (juce::translate ("langKey"), "zh-CN");

    juce::LocalisedStrings::setCurrentMappings (nullptr);
}
