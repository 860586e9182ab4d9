// device-updater-cli: the console program. It needs no display: only juce_core and
// juce_events work here (a message loop for the watch subcommand), no window is made.

#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/ConsoleLanguage.h"
#include "cli/ProgramArguments.h"
#include "cli/Subcommands.h"
#include "device/HidDevice.h"
#include "kit/util/StandardStreams.h"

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

    if (! commandLine.subcommand->needsHidLayer)
        return commandLine.subcommand->run (commandLine.invocation, console);

    // Held while the subcommand runs (its own HidDevices join it): a layer that cannot start
    // would otherwise look like "no device is connected".
    const HidDevice hidLayer;
    const auto problem = HidDevice::layerProblem();

    if (problem.isNotEmpty())
    {
        console.error (ConsoleLanguage::text ("cli.hidUnavailable", { { "problem", Console::printable (problem) } }));
        return ExitCode::hidUnavailable;
    }

    return commandLine.subcommand->run (commandLine.invocation, console);
}

} // namespace

int main (int argc, char* argv[])
{
    // Before anything is opened: a closed stdout must never become the station's log.
    openClosedStandardStreams();

    const Console console (std::cout, std::cerr, ::isatty (STDOUT_FILENO) == 1);
    juce::String problem;
    // The locale's language says what is wrong with the command line itself.
    ConsoleLanguage::install (ConsoleLanguage::choose ({}));
    const auto arguments = programArguments (argc, argv, problem);

    // Every message, from the first usage error on, is in the user's language.
    ConsoleLanguage::install (ConsoleLanguage::choose (arguments ? *arguments : juce::StringArray()));

    if (! arguments)
        console.error (problem);

    const auto result = arguments ? runProgram (*arguments, console) : ExitCode::usageError;

    // Whatever a subcommand left behind goes before the statics do.
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
    juce::LocalisedStrings::setCurrentMappings (nullptr);

    return toInt (result);
}
