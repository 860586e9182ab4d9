#pragma once

#include "kit/util/UserLocale.h"

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <utility>

/** The language the console program speaks: English, Simplified or Traditional Chinese, from
    the same three catalogues as the window. `--language` chooses it; without it the locale
    does (the first of LC_ALL, LC_MESSAGES and LANG that is set, as the window's first start
    reads it). NDJSON keys and result names never change with it.
*/
namespace ConsoleLanguage
{
    /// The codes `--language` takes, English first.
    juce::StringArray codes();

    /// The language of a locale: zh with CN or SG, Simplified; zh with TW, HK or MO,
    /// Traditional; anything else English.
    juce::String ofLocale (const UserLocale& locale);

    /// The value of the last `--language CODE` or `--language=CODE` before a lone "--", when it
    /// is one of codes(); else the language of the user's locale.
    juce::String choose (const juce::StringArray& arguments);

    /// Installs the catalogue of `code`: juce::translate answers in it from now on.
    void install (const juce::String& code);

    /// The catalogue's text for `key`, with each "{name}" replaced by its value.
    juce::String text (const char* key, std::initializer_list<std::pair<const char*, juce::String>> fields = {});

    /// The English catalogue's text for `key`, whatever the language: the whole --help, which
    /// is the manual page's reference.
    juce::String english (const juce::String& key);
}
