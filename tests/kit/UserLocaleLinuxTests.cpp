// The system's language on Linux: the locale variables.

#include "app/LanguageSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

TEST (UserLocale, TheSystemKeyFollowsTheLocaleVariablesInTheirOrder)
{
    const char* const variables[] = { "LC_ALL", "LC_MESSAGES", "LANG" };
    // An empty optional marks a variable that was not set, which the clean-up must tell apart from
    // one set to an empty string.
    std::map<std::string, std::optional<std::string>> saved;

    for (const auto* variable : variables)
    {
        // The value is copied into a string because the pointer from getenv may become invalid
        // once setenv changes the variable.
        const auto* value = std::getenv (variable);
        saved[variable] = value != nullptr ? std::optional<std::string> (value) : std::nullopt;
    }

    struct Case { const char* all; const char* messages; const char* lang; const char* key; };
    // The first variable that is set and not empty decides: in the last row LC_ALL=C.UTF-8 hides
    // the Chinese LANG and gives en-US, while two empty strings let zh_SG through.
    const Case cases[] = {
        { nullptr,       nullptr,       nullptr,       "en-US" },
        { nullptr,       nullptr,       "C.UTF-8",     "en-US" },
        { nullptr,       nullptr,       "C",           "en-US" },
        { nullptr,       nullptr,       "POSIX",       "en-US" },
        { nullptr,       nullptr,       "zh_CN.UTF-8", "zh-CN" },
        { nullptr,       "zh_HK.UTF-8", "en_GB.UTF-8", "zh-HK" },
        { "zh_TW.UTF-8", "en_GB.UTF-8", "de_DE.UTF-8", "zh-TW" },
        { "",            "",            "zh_SG.UTF-8", "zh-SG" },
        { "C.UTF-8",     nullptr,       "zh_CN.UTF-8", "en-US" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("LC_ALL=") + (c.all != nullptr ? c.all : "(unset)")
                      + " LC_MESSAGES=" + (c.messages != nullptr ? c.messages : "(unset)")
                      + " LANG=" + (c.lang != nullptr ? c.lang : "(unset)"));

        // Same order as the variables array, since the loop below pairs the two by index.
        const char* const values[] = { c.all, c.messages, c.lang };

        for (size_t i = 0; i < 3; ++i)
        {
            if (values[i] != nullptr)
                ::setenv (variables[i], values[i], 1);
            else
                ::unsetenv (variables[i]);
        }

        // An EXPECT rather than an ASSERT: a failing row must not leave the test before the
        // variables are restored.
        EXPECT_EQ (LanguageSettings::systemLanguageKey(), c.key);
    }

    for (const auto& [variable, value] : saved)
    {
        if (value.has_value())
            ::setenv (variable.c_str(), value->c_str(), 1);
        else
            ::unsetenv (variable.c_str());
    }
}
