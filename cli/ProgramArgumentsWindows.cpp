/*
 * Splits the process's wide command line and copies its arguments into juce strings, skipping the
 * program name.
 */
#include "cli/ProgramArguments.h"

#include "cli/ConsoleLanguage.h"

#include <windows.h>
#include <shellapi.h>

std::optional<juce::StringArray> programArguments (int, char*[], juce::String& problem)
{
    int count = 0;
    // The array and its strings are one allocation, so a single LocalFree releases them, and it
    // must come after the copying loop.
    auto** wide = ::CommandLineToArgvW (::GetCommandLineW(), &count);

    if (wide == nullptr)
    {
        problem = ConsoleLanguage::text ("cli.arguments.unreadable", { { "code", juce::String ((int) ::GetLastError()) } });
        return std::nullopt;
    }

    juce::StringArray arguments;

    for (int i = 1; i < count; ++i)
        arguments.add (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (wide[i]))));

    ::LocalFree (wide);
    return arguments;
}
