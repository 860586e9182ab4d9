/*
 * Picks the console's language, installs its catalogue and fills in the texts the program prints.
 * The code that choose finds in the arguments or the locale goes to install, and text then looks
 * its keys up in the installed catalogue. A key missing there is looked up by english, whose own
 * catalogue install never replaces.
 */
#include "cli/ConsoleLanguage.h"

#include "kit/util/TranslationCatalogue.h"
#include "resources/Catalogues.h"

#include <algorithm>

juce::StringArray ConsoleLanguage::codes()
{
    return { "en", "zh-CN", "zh-TW" };
}

juce::String ConsoleLanguage::ofLocale (const UserLocale& locale)
{
    if (locale.language != "zh")
        return "en";

    if (locale.region == "CN" || locale.region == "SG")
        return "zh-CN";

    if (locale.region == "TW" || locale.region == "HK" || locale.region == "MO")
        return "zh-TW";

    return "en";
}

juce::String ConsoleLanguage::choose (const juce::StringArray& arguments)
{
    juce::String chosen;

    // The last option wins: "--language=en --language zh-TW" gives zh-TW. The ++i steps over the
    // value so that it isn't read as an option; a "--language" with nothing after it is ignored.
    for (int i = 0; i < arguments.size() && arguments[i] != "--"; ++i)
    {
        if (arguments[i] == "--language" && i + 1 < arguments.size())
            chosen = arguments[++i];
        else if (arguments[i].startsWith ("--language="))
            chosen = arguments[i].fromFirstOccurrenceOf ("=", false, false);
    }

    // A value outside codes(), such as "fr", falls back on the locale without an error, as does a
    // missing option.
    return codes().contains (chosen) ? chosen : ofLocale (UserLocale::current());
}

void ConsoleLanguage::install (const juce::String& code)
{
    installTranslation (code == "zh-CN" ? Catalogues::simplifiedChinese()
                      : code == "zh-TW" ? Catalogues::traditionalChinese()
                                        : Catalogues::english());
}

juce::String ConsoleLanguage::english (const juce::String& key)
{
    // Built on the first call and kept; false makes the keys case-sensitive.
    static const juce::LocalisedStrings catalogue (juce::String::fromUTF8 (Catalogues::english()), false);
    return catalogue.translate (key);
}

juce::String ConsoleLanguage::text (const char* key, std::initializer_list<std::pair<const char*, juce::String>> fields)
{
    // One pass over the catalogue's text: a value (a name from the command line) is never
    // read again for fields of its own.
    // A process that installed another catalogue (or none) still gets the English text.
    auto pattern = juce::translate (juce::String (key), juce::String());

    if (pattern.isEmpty())
        pattern = english (key);
    juce::String result;
    int done = 0;

    for (int open = pattern.indexOfChar ('{'); open >= 0; open = pattern.indexOfChar (done, '{'))
    {
        const auto close = pattern.indexOfChar (open, '}');

        // A "{" that is never closed ends the loop, and the return below copies it with the rest
        // of the text.
        if (close < 0)
            break;

        const auto name = pattern.substring (open + 1, close);
        const auto* field = std::find_if (fields.begin(), fields.end(), [&] (auto& f) { return name == f.first; });

        // In "Wait {s}s", open is 5, close 7 and done becomes 8, so the last "s" is copied later.
        // A name without a field keeps its braces.
        result << pattern.substring (done, open) << (field != fields.end() ? field->second : pattern.substring (open, close + 1));
        done = close + 1;
    }

    return result + pattern.substring (done);
}
