/*
 * Checks each argument's bytes before converting them, and stops at the first one that is not
 * UTF-8.
 */
#include "cli/ProgramArguments.h"

#include "cli/ConsoleLanguage.h"

#include "kit/util/Utf8Text.h"

#include <cstring>

std::optional<juce::StringArray> programArguments (int argc, char* argv[], juce::String& problem)
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
    {
        if (const auto at = firstInvalidUtf8 (argv[i], std::strlen (argv[i])); at >= 0)
        {
            const juce::String previous = i > 1 ? juce::String::fromUTF8 (argv[i - 1]) : juce::String();
            // For i == 1 previous is empty, so the test ends before argv[0] is examined.
            const bool ofOption = previous.startsWithChar ('-') && firstInvalidUtf8 (argv[i - 1], std::strlen (argv[i - 1])) < 0;
            // After `--product`, a second argument that starts with a bad byte is reported as the
            // value of that option, with index 2 and at 1, since at counts from zero.
            problem = ConsoleLanguage::text (ofOption ? "cli.arguments.valueNotUtf8" : "cli.arguments.notUtf8",
                                             { { "option", previous }, { "index", juce::String (i) }, { "at", juce::String (at + 1) } });
            return std::nullopt;
        }

        arguments.add (juce::String::fromUTF8 (argv[i]));
    }

    return arguments;
}
