#pragma once

#include "cli/Subcommand.h"

/// The program's command line, checked against the subcommand table.
///
/// Grammar: `--help` (or `-h`) anywhere before a lone "--" asks for the help, a subcommand's
/// own when the first argument names one; so do `help` and `help SUBCOMMAND`; `--version` as the only
/// argument for the version; otherwise the first argument names the subcommand, then its
/// options ("--name value" or "--name=value"; a flag takes no value; an optional value only
/// as "--name=value", "--name" alone giving an empty one) and its positional
/// arguments in any order. After "--" every argument is positional. An option the subcommand
/// requires and the command line leaves out is a usage error.
struct CommandLine
{
    enum class Action
    {
        run,          ///< run `subcommand` with `invocation`
        showHelp,     ///< the program's help, or `subcommand`'s when it is set
        showVersion,
        usageError    ///< `problem` says what is wrong and what to do
    };

    Action action = Action::usageError;
    const Subcommand* subcommand = nullptr;  ///< points into the table given to parse
    Invocation invocation;
    juce::String problem;                    ///< one sentence, without the program's name

    /// `arguments` are the program's arguments without the program's name.
    static CommandLine parse (const juce::StringArray& arguments, const std::vector<Subcommand>& table);

    /// "--help" or "-h".
    static bool isHelpOption (const juce::String& argument);
};
