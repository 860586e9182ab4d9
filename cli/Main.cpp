// device-updater-cli: the console program. It needs no display: only juce_core and
// juce_events work here (a message loop for the watch subcommand), no window is made.

#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/ConsoleLanguage.h"
#include "cli/Subcommands.h"

#include <juce_events/juce_events.h>

#include <iostream>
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
            console.output() << (commandLine.subcommand != nullptr ? subcommandHelpText (*commandLine.subcommand)
                                                                   : helpText (table)).toRawUTF8() << std::flush;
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

} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    // Every message, from the first usage error on, is in the user's language.
    ConsoleLanguage::install (ConsoleLanguage::choose (arguments));

    const Console console (std::cout, std::cerr, ::isatty (STDOUT_FILENO) == 1);
    const auto result = runProgram (arguments, console);

    // Whatever a subcommand left behind goes before the statics do.
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
    juce::LocalisedStrings::setCurrentMappings (nullptr);

    return toInt (result);
}
