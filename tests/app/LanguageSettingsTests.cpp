/*
 * Checks how LanguageSettings picks a language key, keeps it in a 32-byte file and installs the
 * matching translations, and how a key is formed from a locale name. The fixture's tests run
 * against a temporary home, with a callback in place of the system's language query, and compare
 * the key, the file's bytes and the translation of "langKey". JUCE holds one current translation
 * mapping for the whole process, so the fixture clears it around each test, and two of the loops
 * clear it for each case too. The last two tests check plain conversions and need no files.
 */
#include "resources/Catalogues.h"
#include "app/LanguageSettings.h"
#include "kit/util/UserLocale.h"
#include "kit/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace
{
using Bytes = std::vector<juce::uint8>;

const juce::String english ("English");
// Spelled as UTF-8 byte escapes, so the result does not depend on the encoding the compiler
// assumes for the source.
const juce::String simplified (juce::CharPointer_UTF8 ("\xe7\xae\x80\xe4\xbd\x93\xe4\xb8\xad\xe6\x96\x87"));
const juce::String traditional (juce::CharPointer_UTF8 ("\xe7\xb9\x81\xe9\xab\x94\xe4\xb8\xad\xe6\x96\x87"));

/// The 32 bytes the settings file holds for a key: its bytes, then zeros.
Bytes fileFor (const std::string& keyBytes)
{
    Bytes bytes (32, 0);
    // The copy has no bounds check, so keyBytes may have at most 32 bytes. "zh-TW" gives 5 key
    // bytes and 27 zeros.
    std::copy (keyBytes.begin(), keyBytes.end(), bytes.begin());
    return bytes;
}

// One home serves all cases of a test, so the file a case leaves behind is still there for the
// next one unless the loop deletes or replaces it.
class LanguageSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a mapping juce::translate returns its argument, so "langKey" comes back
        // unchanged until a catalogue is installed.
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    void TearDown() override
    {
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    juce::File configFile() const
    {
        // Must name the same folder and file that makeSettings passes to LanguageSettings.
        return home.getDocuments().getChildFile ("VEK_ODM/USB_HID_Updater/config.cfg");
    }

    Bytes configBytes() const
    {
        juce::MemoryBlock block;
        // The result is not checked: a missing file leaves the block empty, and the empty vector
        // then fails the comparison with the 32 expected bytes.
        configFile().loadFileAsData (block);
        const auto* data = static_cast<const juce::uint8*> (block.getData());
        return Bytes (data, data + block.getSize());
    }

    void storeConfig (const Bytes& bytes) const
    {
        configFile().getParentDirectory().createDirectory();
        // appendData writes at the end of an existing file, so the previous case's bytes would
        // otherwise come first.
        configFile().deleteFile();
        ASSERT_TRUE (configFile().appendData (bytes.data(), bytes.size()));
    }

    /// Builds the settings as the main window does, with the system reporting `systemKey`.
    std::unique_ptr<LanguageSettings> makeSettings (const juce::String& systemKey)
    {
        // Reset before construction, because the constructor may already call the callback. True
        // afterwards means that this start asked the system.
        systemAsked = false;
        // The callback keeps a pointer to the fixture, so the settings must not outlive the test.
        auto settings = std::make_unique<LanguageSettings> ("VEK_ODM/USB_HID_Updater", "config.cfg",
                                                            [this, systemKey] { systemAsked = true; return systemKey; });
        settings->addBuiltInLanguages();
        return settings;
    }

    TemporaryHome home;
    bool systemAsked = false;
};
} // namespace

TEST_F (LanguageSettingsTest, FirstRunTakesTheSystemLanguageAndWritesItAtOnce)
{
    struct Case { const char* system; const char* catalogueKey; juce::String buttonText; };
    // The system's key is kept as it is, and only the catalogue is matched: "zh-SG" is stored
    // unchanged but installs the catalogue whose langKey is "zh-CN". "de-DE" fits no pattern, so
    // it shows English while the file still says "de-DE".
    const Case cases[] = {
        { "zh-SG", "zh-CN", simplified },
        { "zh-HK", "zh-TW", traditional },
        { "de-DE", "en",    english },
        { "en-US", "en",    english },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.system);
        // Every case has to be a first run: with the file left in place, the second case would
        // read "zh-SG" back and not ask the system.
        configFile().deleteFile();
        juce::LocalisedStrings::setCurrentMappings (nullptr);

        auto settings = makeSettings (c.system);
        EXPECT_TRUE (systemAsked);
        EXPECT_EQ (settings->getLanguageKey(), c.system);
        EXPECT_EQ (configBytes(), fileFor (c.system)) << "written by the constructor";

        settings->setLanguage (settings->getLanguageKey());

        EXPECT_EQ (settings->getLanguageKey(), c.system);
        EXPECT_EQ (juce::translate ("langKey"), c.catalogueKey);
        EXPECT_EQ (settings->findLanguage (settings->getLanguageKey()).displayName, c.buttonText);
        EXPECT_EQ (configBytes(), fileFor (c.system));
    }
}

TEST_F (LanguageSettingsTest, StoredFilesAreReadOnlyWhenTheyHoldAtLeast32Bytes)
{
    const auto zhTW = fileFor ("zh-TW");
    auto shortFile = zhTW;
    // The key itself is still complete in these 31 bytes; the length alone makes the file count as
    // missing.
    shortFile.resize (31);
    auto longFile = zhTW;
    longFile.resize (40, 0);
    // Index 36 lies beyond the 32 bytes that count, so the mark must neither reach the key nor
    // survive the rewrite.
    longFile[36] = 'x';
    // All 32 bytes are read as the key, but writing keeps the last byte zero, so the file ends up
    // with 31 letters.
    const Bytes noZeroByte (32, 'a');

    struct Case
    {
        const char* what;
        Bytes stored;
        bool asksSystem;
        juce::String key;
        const char* catalogueKey;
        // The file expected after setLanguage has written the key back, not the one found at the
        // start.
        Bytes fileAtStart;
    };

    const Case cases[] = {
        { "31 bytes: missing",                 shortFile, true,  "de-DE", "en",    fileFor ("de-DE") },
        { "40 bytes: first 32 count",          longFile,  false, "zh-TW", "zh-TW", zhTW },
        { "unknown key: English, kept as is",  fileFor ("fr-FR"), false, "fr-FR", "en", fileFor ("fr-FR") },
        { "32 bytes, no zero byte",            noZeroByte, false, juce::String::repeatedString ("a", 32), "en",
                                                fileFor (std::string (31, 'a')) },
        { "empty key",                         Bytes (32, 0), false, "", "en", Bytes (32, 0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        storeConfig (c.stored);
        juce::LocalisedStrings::setCurrentMappings (nullptr);

        auto settings = makeSettings ("de-DE");
        EXPECT_EQ (systemAsked, c.asksSystem);
        EXPECT_EQ (settings->getLanguageKey(), c.key);

        // The window's start-up: the stored key is set again, which rewrites the file.
        settings->setLanguage (settings->getLanguageKey());
        EXPECT_EQ (juce::translate ("langKey"), c.catalogueKey);
        EXPECT_EQ (configBytes(), c.fileAtStart);
    }
}

TEST_F (LanguageSettingsTest, ChoosingALanguageStoresItsKeyAndInstallsItsCatalogue)
{
    auto settings = makeSettings ("en-US");
    settings->setLanguage (settings->getLanguageKey());
    EXPECT_EQ (configBytes(), fileFor ("en-US"));

    // A null step1 leaves out the check of that text; the catalogue is then known by its langKey
    // alone.
    struct Case { const char* key; const char* catalogueKey; const char* step1; };
    const Case cases[] = {
        { "zh-CN", "zh-CN", "1.\xe7\x82\xb9\xe2\x80\x98\xe9\x80\x89\xe6\x8b\xa9\xe6\x96\x87\xe4\xbb\xb6\xe2\x80\x99"
                            "\xe6\x8c\x89\xe9\x92\xae\xe9\x80\x89\xe6\x8b\xa9\xe4\xb8\x80\xe4\xb8\xaa\xe5\x9b\xba"
                            "\xe4\xbb\xb6\xe6\x96\x87\xe4\xbb\xb6\xe3\x80\x82" },
        { "en",    "en",    "1. Click the 'Select file' to select a firmware file." },
        { "zh-TW", "zh-TW", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        // The mapping is not cleared between these cases, so each call has to replace the
        // catalogue of the one before.
        settings->setLanguage (c.key);

        EXPECT_EQ (settings->getLanguageKey(), c.key);
        EXPECT_EQ (configBytes(), fileFor (c.key));
        EXPECT_EQ (juce::translate ("langKey"), c.catalogueKey);

        if (c.step1 != nullptr)
        {
            EXPECT_EQ (juce::translate ("step1.ok"), juce::String (juce::CharPointer_UTF8 (c.step1)));
        }

        // A later start reads the choice back without asking the system.
        auto reopened = makeSettings ("de-DE");
        EXPECT_FALSE (systemAsked);
        // The reopened settings were offered "de-DE", which would show up here if the stored
        // choice were ignored.
        EXPECT_EQ (reopened->getLanguageKey(), c.key);
    }
}

TEST_F (LanguageSettingsTest, KeysLongerThan31BytesAreCutBeforeAWholeCharacter)
{
    auto settings = makeSettings ("en");

    struct Case { juce::String key; std::string stored; };
    // 32 bytes less the closing zero leave 31 for the key. 28 letters and a 3-byte character make
    // exactly 31 and stay whole; 30 letters and the same character make 33.
    const Case cases[] = {
        { juce::String::repeatedString ("k", 31), std::string (31, 'k') },
        { juce::String::repeatedString ("k", 40), std::string (31, 'k') },
        // 30 ASCII bytes and a 3-byte character do not fit: the character is left out whole.
        { juce::String::repeatedString ("k", 30) + juce::String (juce::CharPointer_UTF8 ("\xe4\xb8\xad")),
          std::string (30, 'k') },
        { juce::String::repeatedString ("k", 28) + juce::String (juce::CharPointer_UTF8 ("\xe4\xb8\xad")),
          std::string (28, 'k') + "\xe4\xb8\xad" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        settings->setLanguage (c.key);
        EXPECT_EQ (configBytes(), fileFor (c.stored));
        EXPECT_EQ (configBytes()[31], 0);
    }
}

TEST_F (LanguageSettingsTest, LanguageTableAndKeyMatching)
{
    auto settings = makeSettings ("en");

    struct Row { int id; juce::String name; const char* pattern; const char* catalogue; };
    const Row rows[] = {
        { 1, english,     "en",                Catalogues::english() },
        { 2, simplified,  "zh-CN|zh-SG",       Catalogues::simplifiedChinese() },
        { 3, traditional, "zh-TW|zh-HK|zh-MO", Catalogues::traditionalChinese() },
    };

    ASSERT_EQ (settings->getNumLanguages(), 3);

    for (int i = 0; i < 3; ++i)
    {
        const auto entry = settings->getLanguage (i);
        EXPECT_EQ (entry.id, rows[i].id);
        EXPECT_EQ (entry.displayName, rows[i].name);
        EXPECT_EQ (entry.localePattern, rows[i].pattern);
        // Compares pointers, not text: the entry has to hold the very string that Catalogues
        // returns.
        EXPECT_EQ (entry.catalogueText, rows[i].catalogue);
    }

    // Valid indices are 0 to 2, so 3 is the first one past the end. Such an index yields a blank
    // entry with id 0.
    for (const auto index : { -1, 3, 100 })
    {
        const auto entry = settings->getLanguage (index);
        EXPECT_EQ (entry.id, 0);
        EXPECT_TRUE (entry.displayName.isEmpty());
        EXPECT_EQ (entry.catalogueText, nullptr);
    }

    struct Match { const char* key; int id; };
    // A key must equal one alternative between the bars, in the same case. "zh-cn", the prefix
    // "zh-" and the whole pattern "zh-CN|zh-SG" therefore all fall back to entry 1.
    const Match matches[] = {
        { "zh-CN", 2 }, { "zh-SG", 2 }, { "zh-TW", 3 }, { "zh-HK", 3 }, { "zh-MO", 3 },
        { "en", 1 }, { "en-US", 1 }, { "de-DE", 1 }, { "zh", 1 }, { "zh-cn", 1 }, { "ZH-TW", 1 },
        { "zh-CN|zh-SG", 1 }, { "zh-", 1 }, { "", 1 }, { "zh-Hant-TW", 1 },
    };

    for (const auto& m : matches)
        EXPECT_EQ (settings->findLanguage (m.key).id, m.id) << m.key;

    // The first entry is the default: its own pattern is never consulted.
    LanguageSettings custom ("VEK_ODM/USB_HID_Updater", "other.cfg", [] { return juce::String ("xx"); });
    // "zz" stands in both patterns, and finding 8 shows that the default's pattern is skipped.
    // "en" fits neither, so it falls back to 7.
    custom.addLanguage ({ 7, "Default", "zz", Catalogues::english() });
    custom.addLanguage ({ 8, "Second", "zz|yy", Catalogues::simplifiedChinese() });
    EXPECT_EQ (custom.findLanguage ("zz").id, 8);
    EXPECT_EQ (custom.findLanguage ("yy").id, 8);
    EXPECT_EQ (custom.findLanguage ("en").id, 7);
}

TEST (LanguageKey, NoLanguageMeansEnglishAndNoRegionMeansUS)
{
    struct Case { const char* language; const char* region; const char* key; };
    // Each missing half is filled in on its own, so an empty language with "CN" gives "en-CN".
    // "zh-US" is in neither Chinese pattern of the built-in table.
    const Case cases[] = {
        { "zh", "CN", "zh-CN" },
        { "zh", "TW", "zh-TW" },
        { "",   "",   "en-US" },
        { "",   "CN", "en-CN" },
        { "zh", "",   "zh-US" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LanguageSettings::keyFor (c.language, c.region), c.key) << c.language << "/" << c.region;
}

TEST (UserLocale, LanguageAndRegionFromTheLocaleName)
{
    struct Case { const char* name; const char* language; const char* region; };
    // The encoding after the dot and the modifier after the at sign are dropped:
    // "sr_RS.UTF-8@latin" leaves "sr" and "RS". "C" and "POSIX" name no language, so both halves
    // stay empty, which keyFor turns into "en-US".
    const Case cases[] = {
        { "zh_CN.UTF-8",   "zh", "CN" },
        { "zh_TW.Big5",    "zh", "TW" },
        { "en_US",         "en", "US" },
        { "de_DE@euro",    "de", "DE" },
        { "sr_RS.UTF-8@latin", "sr", "RS" },
        { "fr",            "fr", "" },
        { "C",             "",   "" },
        { "C.UTF-8",       "",   "" },
        { "C.utf8",        "",   "" },
        { "POSIX",         "",   "" },
        { "",              "",   "" },
    };

    for (const auto& c : cases)
    {
        const auto locale = UserLocale::fromName (c.name);
        EXPECT_EQ (locale.language, c.language) << c.name;
        EXPECT_EQ (locale.region, c.region) << c.name;
    }
}
