#pragma once

#include "app/LanguageEntry.h"

#include <functional>
#include <optional>

/** The remembered language: the key stored in the 32-byte settings file and the table of
    languages the program offers.

    Settings file: 32 bytes, the key's UTF-8 bytes (at most 31) followed by zero bytes.

    Owned by the main window; the updater screen keeps a pointer to it. Message thread only.
*/
class LanguageSettings final
{
public:
    /// Gives the system's language key, such as "en-US" or "zh-TW".
    using SystemLanguageSource = std::function<juce::String()>;

    /// The key of the user's locale (UserLocale::current()), such as "zh-CN"; "en-US" for
    /// the C and POSIX locales.
    static juce::String systemLanguageKey();

    /// The key the settings file in `folder` remembers, read without writing anything; none
    /// when there is no such file of the full size (a first start).
    static std::optional<juce::String> rememberedKey (const juce::String& folder, const juce::String& name);

    /// Where the window program keeps its language: the folder in Documents and the file.
    static constexpr const char* windowFolder = "VEK_ODM/USB_HID_Updater";
    static constexpr const char* windowFile = "config.cfg";

    /// `language` and `region` joined by "-", with "en" standing in for no language and
    /// "US" for no region.
    static juce::String keyFor (const juce::String& language, const juce::String& region);

    /** Makes `folder` (inside the user's Documents folder) the kit's settings folder and
        creates it, then reads the key from the file `fileName` there. When the file holds
        fewer than 32 bytes or is missing, the key comes from `systemLanguage` and the file
        is written at once. Installs no catalogue: that is setLanguage's work.
    */
    LanguageSettings (const juce::String& folder, const juce::String& fileName,
                      SystemLanguageSource systemLanguage = systemLanguageKey);

    /// Appends an entry to the table. Entry 0 is the default for every unrecognised key.
    void addLanguage (const LanguageEntry& entry);

    /// Fills the table with the three built-in languages: English (the default),
    /// Simplified Chinese and Traditional Chinese, with ids 1, 2 and 3.
    void addBuiltInLanguages();

    /// A copy of the entry at `index`; an empty entry (id 0, no catalogue) outside the table.
    LanguageEntry getLanguage (int index) const;

    int getNumLanguages() const;

    /// The entry whose pattern holds `key` as one of its "|"-separated tokens (exact,
    /// case-sensitive), searched from index 1; entry 0 when none does.
    LanguageEntry findLanguage (const juce::String& key) const;

    /// Makes `key` the current language, writes the settings file and installs the
    /// catalogue of findLanguage (key) as the process-wide translation.
    void setLanguage (const juce::String& key);

    /// Writes the current key into the settings file. Returns false when it could not be written.
    bool save() const;

    const juce::String& getLanguageKey() const noexcept    { return languageKey; }
    const juce::String& getFileName() const noexcept       { return fileName; }

    static constexpr int fileSize = 32;

private:
    juce::String fileName;
    juce::String languageKey;
    juce::Array<LanguageEntry> languages;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LanguageSettings)
};
