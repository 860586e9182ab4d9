/*
 * Keeps the language key in a fixed-size settings file and turns it into the installed catalogue.
 * Construction reads the key, or takes the system's key and saves it when no full file is found.
 * The language table is filled separately and must be ready before setLanguage, which stores a
 * key, looks it up and installs the text of the entry found.
 */
#include "app/LanguageSettings.h"

#include "resources/Catalogues.h"
#include "kit/util/UserLocale.h"
#include "kit/util/SettingsFiles.h"
#include "kit/util/Translation.h"

namespace
{
    /// The stored key: the bytes before the first zero byte. Keys are written as UTF-8;
    /// bytes that are not valid UTF-8 are taken one character per byte.
    juce::String keyFromBytes (const char* bytes, int maxBytes)
    {
        int length = 0;

        // The length is tested first, so a file with no zero byte gives a 32-byte key without
        // reading past the buffer.
        while (length < maxBytes && bytes[length] != 0)
            ++length;

        if (juce::CharPointer_UTF8::isValidString (bytes, length))
            return juce::String::fromUTF8 (bytes, length);

        juce::String key;

        // The cast to an unsigned byte keeps values above 127 positive: 0xE9 becomes U+00E9.
        for (int i = 0; i < length; ++i)
            key += juce::String::charToString ((juce::juce_wchar) (juce::uint8) bytes[i]);

        return key;
    }
} // namespace

juce::String LanguageSettings::systemLanguageKey()
{
    const auto locale = UserLocale::current();
    return keyFor (locale.language, locale.region);
}

juce::String LanguageSettings::keyFor (const juce::String& language, const juce::String& region)
{
    // Each half falls back on its own: "zh" with no region gives "zh-US".
    return (language.isNotEmpty() ? language : "en") + "-" + (region.isNotEmpty() ? region : "US");
}

LanguageSettings::LanguageSettings (const juce::String& folder, const juce::String& name,
                                    SystemLanguageSource systemLanguage)
{
    // Set before the key is looked for, because save() below writes to this name.
    fileName = name;

    if (const auto remembered = rememberedKey (folder, name))
    {
        languageKey = *remembered;
    }
    else
    {
        languageKey = systemLanguage != nullptr ? systemLanguage() : systemLanguageKey();
        save();
    }
}

std::optional<juce::String> LanguageSettings::rememberedKey (const juce::String& folder, const juce::String& name)
{
    // Reading and writing pass only a file name, so the folder has to be set first; the
    // constructor's save() relies on it too.
    setSettingsLocation (folder, {});
    char buffer[fileSize] = {};

    if (readSettingsFile (buffer, fileSize, name) != fileSize)
        return std::nullopt;

    return keyFromBytes (buffer, fileSize);
}

void LanguageSettings::addLanguage (const LanguageEntry& entry)
{
    languages.add (entry);
}

void LanguageSettings::addBuiltInLanguages()
{
    addLanguage ({ 1, "English", "en", Catalogues::english() });
    addLanguage ({ 2, juce::String (juce::CharPointer_UTF8 ("\xe7\xae\x80\xe4\xbd\x93\xe4\xb8\xad\xe6\x96\x87")),
                   "zh-CN|zh-SG", Catalogues::simplifiedChinese() });
    addLanguage ({ 3, juce::String (juce::CharPointer_UTF8 ("\xe7\xb9\x81\xe9\xab\x94\xe4\xb8\xad\xe6\x96\x87")),
                   "zh-TW|zh-HK|zh-MO", Catalogues::traditionalChinese() });
}

LanguageEntry LanguageSettings::getLanguage (int index) const
{
    if (! juce::isPositiveAndBelow (index, languages.size()))
        return {};

    return languages.getReference (index);
}

int LanguageSettings::getNumLanguages() const
{
    return languages.size();
}

LanguageEntry LanguageSettings::findLanguage (const juce::String& key) const
{
    // Entry 0 is skipped because it is the fallback: "zh-HK" finds the entry with id 3, while
    // "en-GB" matches no token and ends at entry 0.
    for (int i = 1; i < languages.size(); ++i)
    {
        juce::StringArray tokens;
        tokens.addTokens (languages.getReference (i).localePattern, "|", "");

        for (auto& token : tokens)
            if (token == key)
                return languages.getReference (i);
    }

    return getLanguage (0);
}

void LanguageSettings::setLanguage (const juce::String& key)
{
    // The key is stored as given, even when no entry matches it.
    languageKey = key;
    save();

    const auto entry = findLanguage (languageKey);

    // With an empty table there is no catalogue, and removing the mappings makes translate return
    // its keys unchanged.
    if (entry.catalogueText != nullptr)
        installTranslation (entry.catalogueText);
    else
        juce::LocalisedStrings::setCurrentMappings (nullptr);
}

bool LanguageSettings::save() const
{
    char buffer[fileSize] = {};

    const auto* utf8 = languageKey.toRawUTF8();
    // At most 31 bytes are copied, which leaves a closing zero. Eleven three-byte characters take
    // 33 bytes: the cut at 31 falls inside the last one and moves back to 30.
    auto length = juce::jmin ((int) languageKey.getNumBytesAsUTF8(), fileSize - 1);

    // A key too long for the file is cut before a whole character, never inside one.
    while (length > 0 && (((juce::uint8) utf8[length]) & 0xc0) == 0x80)
        --length;

    std::memcpy (buffer, utf8, (size_t) length);
    return writeSettingsFile (buffer, fileSize, fileName);
}
