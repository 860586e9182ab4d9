// device-updater-cli: the console program. It needs no display: only juce_core and
// juce_events work here (a message loop for the watch subcommand), no window is made.

#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/Subcommands.h"
#include "kit/util/StandardStreams.h"
#include "kit/util/Utf8Text.h"

#include <juce_events/juce_events.h>

#include <cstring>
#include <iostream>
#include <optional>
#include <unistd.h>

namespace
{

ExitCode runProgram (const juce::StringArray& arguments, const Console& console)
{
    const auto& table = subcommands();
    const auto commandLine = CommandLine::parse (arguments, table);

    switch (commandLine.action)
    {
        case CommandLine::Action::showHelp:
            console.output() << helpText (table).toRawUTF8() << std::flush;
            return ExitCode::success;

        case CommandLine::Action::showVersion:
            console.line (juce::String (Console::programName) + " " + JUCE_APPLICATION_VERSION_STRING);
            return ExitCode::success;

        case CommandLine::Action::usageError:
            console.error (commandLine.problem);
            return ExitCode::usageError;

        case CommandLine::Action::run:
            break;
    }

    return commandLine.subcommand->run (commandLine.invocation, console);
}

/// The arguments as texts; nothing, after saying which, when one is not UTF-8 (its bytes
/// would be read as other characters: a stray byte 0xCF as U+000F).
std::optional<juce::StringArray> argumentsOf (int argc, char* argv[], const Console& console)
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
            console.error (which + " is not UTF-8 text (an invalid byte at position " + juce::String (at + 1)
                           + "); give it in UTF-8.");
            return std::nullopt;
        }

        arguments.add (juce::String::fromUTF8 (argv[i]));
    }

    return arguments;
}

} // namespace

int main (int argc, char* argv[])
{
    // Before anything is opened: a closed stdout must never become the station's log.
    openClosedStandardStreams();

    const Console console (std::cout, std::cerr, ::isatty (STDOUT_FILENO) == 1);
    const auto arguments = argumentsOf (argc, argv, console);
    const auto result = arguments ? runProgram (*arguments, console) : ExitCode::usageError;

    // Whatever a subcommand left behind goes before the statics do.
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
    juce::LocalisedStrings::setCurrentMappings (nullptr);

    return toInt (result);
}
