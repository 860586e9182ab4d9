/*
 * Checks the three translation catalogues and the choice between them. Each catalogue text is
 * parsed into JUCE mappings and held against a table of expected headers, counts and sample texts,
 * and its raw bytes are checked for encoding and line ends. Further tests pass a display language
 * code to setTranslationForDisplayLanguage and read the result back through the langKey entry.
 * That call works on JUCE's process-wide mappings, and the last test also sets the default look,
 * so both are undone before the next test.
 */
#include <gtest/gtest.h>

#include "resources/Catalogues.h"
#include "kit/util/Translation.h"
#include "style/DefaultLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// One catalogue and what it must hold once parsed. The entry count is that of JUCE's mappings,
// which leave out a line with an empty translation, so it can be lower than the number of entry
// lines in the text.
struct CatalogueCase
{
    const char* name;
    const char* (*text)();
    int entries;
    const char* language;
    const char* countries;
    const char* langKey;
    int step2LineBreaks;
    const char* productLabel;
};

const CatalogueCase catalogueCases[] = {
    { "English",            Catalogues::english,            227, "English", "*",     "en",    0, "Product: " },
    { "SimplifiedChinese",  Catalogues::simplifiedChinese,  227, "Chinese", "CN SG", "zh-CN", 1, "\xe4\xba\xa7\xe5\x93\x81\xef\xbc\x9a" },
    { "TraditionalChinese", Catalogues::traditionalChinese, 227, "Chinese", "TW HK", "zh-TW", 0, "\xe7\x94\xa2\xe5\x93\x81\xef\xbc\x9a" },
};

// Every key the screen, the image description and the alerts look up.
const char* const keysInUse[] = {
    "langKey", "device", "fresh", "Start Update", "Select File...", "Product:", "Version:",
    "(no device found)", "connected", "waiting for file", "step1.ok", "step1.err", "step2",
    "step3", "step4.ok", "step4.err", "step3.wait", "step.err.alert.title",
    "step.err.alert.comment", "step.finish.alert.title", "step.finish.alert.comment",
    "step3.finishing", "info.shortened", "info.incomplete", "info.insideHeader", "info.negativeSize",
    "info.noWholeBlock", "info.notSent", "step3.upToDate", "step.err.alert.lock", "port", "step1.checking",
    // The station window.
    "station.title", "station.waiting", "station.writing", "station.finishing", "station.pass", "station.fail",
    "station.upToDate", "station.notAllowed", "station.serial", "station.versions", "station.counters", "station.image",
    "station.closing", "station.logFailed", "station.refused.title", "station.refused.missingImage", "station.refused.unreadableImage", "station.refused.notImage",
    "station.refused.incomplete", "station.refused.image", "station.refused.log", "profile.missing", "profile.notRegular",
    "profile.tooLarge", "profile.unreadable", "profile.notUtf8", "profile.noImage", "profile.line.notKeyValue", "profile.line.empty",
    "profile.line.control", "profile.line.twice", "profile.line.unknownKey", "profile.line.yesOrNo", "profile.line.settle",
    "profile.line.slotName", "profile.line.slotPort", "profile.line.slotTwice", "profile.line.portTwice", "profile.line.tooManySlots", "station.cause.write_failed", "station.cause.not_verified",
    "station.cause.cannot_open_device", "station.cause.device_busy", "station.cause.older_image",
    "station.cause.signature_refused", "station.cause.invalid_image", "station.cause.interrupted", "station.cause.notAllowed",
};

class CatalogueTest : public testing::TestWithParam<CatalogueCase> {};
} // namespace

TEST_P (CatalogueTest, ReadsWithTheExpectedHeadersAndEntries)
{
    const auto& c = GetParam();
    const auto text = juce::String::fromUTF8 (c.text());
    // False keeps the keys case-sensitive, which the lookup of Step1.ok below relies on: it must
    // miss step1.ok and come back unchanged.
    juce::LocalisedStrings strings (text, false);

    EXPECT_EQ (strings.getLanguageName(), c.language);
    EXPECT_EQ (strings.getCountryCodes().joinIntoString (" "), c.countries);
    EXPECT_EQ (strings.getMappings().size(), c.entries);

    // The mappings are asked directly because translate does not report a missing key: it returns
    // the key as its own text.
    for (auto* key : keysInUse)
        EXPECT_TRUE (strings.getMappings().containsKey (key)) << key;

    EXPECT_EQ (strings.translate ("langKey"), c.langKey);
    // No catalogue has a usable text for this key, so translate hands the key back. In the
    // Simplified Chinese one the line exists, but its text is empty.
    EXPECT_EQ (strings.translate ("closeAndRestart"), "closeAndRestart");
    EXPECT_EQ (strings.translate ("Step1.ok"), "Step1.ok") << "keys are case-sensitive";
    EXPECT_EQ (strings.translate ("step2").retainCharacters ("\n").length(), c.step2LineBreaks);
    EXPECT_EQ (strings.translate ("Product:"), juce::String::fromUTF8 (c.productLabel));
}

TEST_P (CatalogueTest, IsPlainUtf8WithLineFeedsOnly)
{
    const std::string text = GetParam().text();
    // Searching backwards from position 0 can match only at the start, so the result is 0 exactly
    // when the text begins with these bytes.
    EXPECT_NE (text.rfind ("\xef\xbb\xbf", 0), 0u) << "no byte-order mark";
    EXPECT_EQ (text.find ('\r'), std::string::npos);
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.c_str(), (int) text.size()));
}

INSTANTIATE_TEST_SUITE_P (Catalogues, CatalogueTest, testing::ValuesIn (catalogueCases),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST (CatalogueTexts, SimplifiedChineseCarriesTheEmptyCloseAndRestartLine)
{
    const juce::String text = juce::String::fromUTF8 (Catalogues::simplifiedChinese());
    auto entryLines = 0;
    for (auto& line : juce::StringArray::fromLines (text))
        if (line.trim().startsWithChar ('"'))
            ++entryLines;

    // One more than the 227 mappings expected in the table: the line for closeAndRestart is
    // counted here, while JUCE drops it for its empty text.
    EXPECT_EQ (entryLines, 228);
    EXPECT_TRUE (text.contains ("\"closeAndRestart\"=\"\""));
}

TEST (CatalogueTexts, EnglishTextsEndWithTheirSpaces)
{
    juce::LocalisedStrings strings (juce::String::fromUTF8 (Catalogues::english()), false);
    for (auto* key : { "Product:", "Version:", "Manufacture:", "waiting for file" })
        EXPECT_TRUE (strings.translate (key).endsWithChar (' ')) << key;
}

namespace
{
struct DisplayLanguageCase
{
    const char* displayLanguage;
    const char* expectedLangKey;
};

class SystemLanguageTest : public testing::TestWithParam<DisplayLanguageCase>
{
protected:
    // The chosen catalogue is installed for the whole process. Passing nullptr deletes it, so that
    // later tests find untranslated keys again.
    void TearDown() override { juce::LocalisedStrings::setCurrentMappings (nullptr); }
};
} // namespace

TEST_P (SystemLanguageTest, PicksTheCatalogue)
{
    setTranslationForDisplayLanguage (GetParam().displayLanguage, Catalogues::english(),
                                            Catalogues::simplifiedChinese(), Catalogues::traditionalChinese());

    EXPECT_EQ (juce::translate ("langKey"), GetParam().expectedLangKey);
}

// The code is matched as a whole and by case: zh-MO and zh-HK share the zh-TW catalogue and zh-SG
// takes zh-CN, but zh alone, zh-Hant-TW and zh-tw fall to English just as fr-FR does.
INSTANTIATE_TEST_SUITE_P (DisplayLanguages, SystemLanguageTest,
                          testing::Values (DisplayLanguageCase { "zh-MO", "zh-TW" },
                                           DisplayLanguageCase { "zh-HK", "zh-TW" },
                                           DisplayLanguageCase { "zh-TW", "zh-TW" },
                                           DisplayLanguageCase { "zh-SG", "zh-CN" },
                                           DisplayLanguageCase { "zh-CN", "zh-CN" },
                                           DisplayLanguageCase { "zh", "en" },
                                           DisplayLanguageCase { "zh-Hant-TW", "en" },
                                           DisplayLanguageCase { "zh-tw", "en" },
                                           DisplayLanguageCase { "fr-FR", "en" },
                                           DisplayLanguageCase { "en-US", "en" }));

TEST (DefaultTypeface, TextsWithoutATypefaceDrawLatinAndChinese)
{
    DefaultLookAndFeel lookAndFeel (juce::LookAndFeel_V4::getLightColourScheme());
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    // As the program starts: the default look and the catalogue of the system's language.
    setTranslationForDisplayLanguage ("zh-TW", Catalogues::english(), Catalogues::simplifiedChinese(),
                                            Catalogues::traditionalChinese());
    juce::LocalisedStrings::setCurrentMappings (nullptr);

    // The font names no typeface, so JUCE asks the default look for one. That is why the look is
    // set first.
    auto typeface = juce::Font (15.0f).withTypefaceStyle ("Regular").getTypefacePtr();
    ASSERT_NE (typeface, nullptr);
    EXPECT_TRUE (canDrawLatinAndChinese (*typeface))
        << typeface->getName() << " cannot draw Chinese; the set-up installs a CJK font";

    // SimSun is expected by name only where it is installed; elsewhere the drawing check above has
    // to do.
    if (juce::Font::findAllTypefaceNames().contains ("SimSun"))
    {
        EXPECT_EQ (defaultTypefaceName(), "SimSun");
    }

    // The look is a local object, so it is taken out of use before it is destroyed. The cache is
    // cleared so that typefaces found through it are not kept for later tests.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
}
