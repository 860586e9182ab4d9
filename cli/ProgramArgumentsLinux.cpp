#include "cli/ProgramArguments.h"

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
            const auto which = previous.startsWithChar ('-') && firstInvalidUtf8 (argv[i - 1], std::strlen (argv[i - 1])) < 0
                                   ? "the value of '" + previous + "'"
                                   : "argument " + juce::String (i);
            problem = which + " is not UTF-8 text (an invalid byte at position " + juce::String (at + 1)
                      + "); give it in UTF-8.";
            return std::nullopt;
        }

        arguments.add (juce::String::fromUTF8 (argv[i]));
    }

    return arguments;
}
