#include "cli/CommandLine.h"

#include "cli/Console.h"

namespace
{

/// The start of the hint that ends most usage errors: "run '... [SUBCOMMAND] --help' to see ".
juce::String seeHelp (const juce::String& subcommand = {})
{
    return juce::String ("run '") + Console::programName + (subcommand.isEmpty() ? "" : " " + subcommand) + " --help' to see ";
}

CommandLine usageError (const juce::String& problem)
{
    CommandLine result;
    result.problem = problem;
    return result;
}

/// "a, b or c" (or "a, b and c").
juce::String choiceList (const juce::StringArray& choices, const char* conjunction = "or")
{
    return choices.size() < 2 ? choices.joinIntoString ("")
                              : choices.joinIntoString (", ", 0, choices.size() - 1) + " " + conjunction + " " + choices[choices.size() - 1];
}

const Subcommand* findSubcommand (const juce::String& name, const std::vector<Subcommand>& table)
{
    for (auto& subcommand : table)
        if (subcommand.name == name)
            return &subcommand;

    return nullptr;
}

} // namespace

bool CommandLine::isHelpOption (const juce::String& argument)
{
    return argument == "--help" || argument == "-h";
}

CommandLine CommandLine::parse (const juce::StringArray& arguments, const std::vector<Subcommand>& table)
{
    // "help" and "help SUBCOMMAND"; "--help" or "-h" anywhere before "--", after a
    // subcommand for its own help.
    if (arguments[0] == "help")
    {
        if (arguments.size() > 2)
            return usageError ("'help' takes at most one SUBCOMMAND; " + seeHelp() + "the subcommands.");

        CommandLine help;
        help.action = Action::showHelp;

        if (arguments.size() == 2 && (help.subcommand = findSubcommand (arguments[1], table)) == nullptr)
            return usageError ("'" + arguments[1] + "' is not a subcommand; " + seeHelp() + "the subcommands.");

        return help;
    }

    for (auto& argument : arguments)
    {
        if (argument == "--")
            break;

        if (isHelpOption (argument))
        {
            CommandLine help;
            help.action = Action::showHelp;
            help.subcommand = findSubcommand (arguments[0], table);
            return help;
        }
    }

    if (arguments.isEmpty())
        return usageError ("no subcommand given; " + seeHelp() + "the subcommands.");

    if (arguments[0] == "--version")
    {
        if (arguments.size() > 1)
            return usageError ("'--version' takes nothing after it; run it alone.");

        CommandLine version;
        version.action = Action::showVersion;
        return version;
    }

    auto* subcommand = findSubcommand (arguments[0], table);

    if (subcommand == nullptr)
        return usageError ("'" + arguments[0] + "' is not a subcommand; " + seeHelp() + "the subcommands.");

    CommandLine result;
    result.subcommand = subcommand;
    auto& invocation = result.invocation;
    bool optionsEnded = false;

    // An option whose value may be left out, given bare and followed by an argument: that
    // argument was most likely meant as its value ("--wait 5").
    juce::String bareOptionalOption, argumentAfterIt;

    for (int i = 1; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        if (optionsEnded || ! argument.startsWith ("-") || argument == "-")
        {
            if (bareOptionalOption.isNotEmpty() && argumentAfterIt.isEmpty() && arguments[i - 1] == bareOptionalOption)
                argumentAfterIt = argument;

            invocation.arguments.add (argument);
            continue;
        }

        if (argument == "--")
        {
            optionsEnded = true;
            continue;
        }

        const auto hasInlineValue = argument.containsChar ('=');
        const auto name = hasInlineValue ? argument.upToFirstOccurrenceOf ("=", false, false) : argument;
        auto* option = subcommand->findOption (name);

        if (option == nullptr)
            return usageError ("'" + subcommand->name + "' has no option '" + name + "'; " + seeHelp (subcommand->name) + "its options.");

        if (option->valueName.isEmpty())
        {
            if (hasInlineValue)
                return usageError ("'" + name + "' takes no value; give it alone.");

            invocation.options[name] = {};
            continue;
        }

        juce::String value;

        if (hasInlineValue)
            value = argument.fromFirstOccurrenceOf ("=", false, false);
        else if (option->valueOptional)
        {
            value = {};
            bareOptionalOption = name;
        }
        else if (i + 1 < arguments.size())
            value = arguments[++i];
        else
            return usageError ("'" + name + "' needs a " + option->valueName + " after it"
                               + (option->choices.isEmpty() ? juce::String() : ": " + choiceList (option->choices)) + ".");

        if (! option->choices.isEmpty() && ! option->choices.contains (value))
            return usageError ("'" + name + "' takes " + choiceList (option->choices) + ", not '" + value + "'.");

        invocation.options[name] = value;
    }

    const auto expected = subcommand->argumentNames.size();

    if (invocation.arguments.size() != expected)
    {
        const auto wanted = expected == 0 ? juce::String ("takes no arguments")
                                          : "needs " + subcommand->argumentNames.joinIntoString (" ");
        const auto given = "'" + subcommand->name + "' " + wanted + ", but " + juce::String (invocation.arguments.size())
                           + (invocation.arguments.size() == 1 ? " was" : " were") + " given; ";

        if (argumentAfterIt.isNotEmpty() && invocation.arguments.size() > expected)
            return usageError (given + "a value of '" + bareOptionalOption + "' is given with an equals sign: '"
                               + bareOptionalOption + "=" + argumentAfterIt + "'.");

        return usageError (given + seeHelp (subcommand->name) + "how to use it.");
    }

    // All the required options are named when any is missing: "needs -p KEY.pub and -s KEY.sec".
    juce::StringArray required;
    bool missing = false;

    for (auto& option : subcommand->options)
    {
        if (option.required)
        {
            required.add (option.name + " " + option.valueName);
            missing = missing || ! invocation.has (option.name);
        }
    }

    if (missing)
        return usageError ("'" + subcommand->name + "' needs " + choiceList (required, "and") + "; "
                           + seeHelp (subcommand->name) + "how to use it.");

    result.action = Action::run;
    return result;
}
