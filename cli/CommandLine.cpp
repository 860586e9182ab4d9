#include "cli/CommandLine.h"

#include "cli/Console.h"

namespace
{

/// The start of the hint that ends most usage errors: "run '... --help' to see ".
juce::String seeHelp()
{
    return juce::String ("run '") + Console::programName + " --help' to see ";
}

CommandLine usageError (const juce::String& problem)
{
    CommandLine result;
    result.problem = problem;
    return result;
}

juce::String choiceList (const juce::StringArray& choices)
{
    return choices.size() < 2 ? choices.joinIntoString ("")
                              : choices.joinIntoString (", ", 0, choices.size() - 1) + " or " + choices[choices.size() - 1];
}

const Subcommand* findSubcommand (const juce::String& name, const std::vector<Subcommand>& table)
{
    for (auto& subcommand : table)
        if (subcommand.name == name)
            return &subcommand;

    return nullptr;
}

} // namespace

CommandLine CommandLine::parse (const juce::StringArray& arguments, const std::vector<Subcommand>& table)
{
    for (auto& argument : arguments)
    {
        if (argument == "--")
            break;

        if (argument == "--help")
        {
            CommandLine help;
            help.action = Action::showHelp;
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

    for (int i = 1; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        if (optionsEnded || ! argument.startsWith ("-") || argument == "-")
        {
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
            return usageError ("'" + subcommand->name + "' has no option '" + name + "'; " + seeHelp() + "its options.");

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
            value = {};
        else if (i + 1 < arguments.size())
            value = arguments[++i];
        else
            return usageError ("'" + name + "' needs a " + option->valueName + " after it"
                               + (option->choices.isEmpty() ? juce::String() : ": " + choiceList (option->choices)) + ".");

        if (! option->choices.isEmpty() && ! option->choices.contains (value))
            return usageError ("'" + name + "' takes " + choiceList (option->choices) + ", not '" + value + "'.");

        invocation.options[name] = value;
    }

    auto expected = subcommand->argumentNames.size();

    for (auto& option : subcommand->options)
    {
        if (! option.standsForArguments || ! invocation.has (option.name))
            continue;

        if (! invocation.arguments.isEmpty())
            return usageError ("'" + subcommand->name + "' takes no " + subcommand->argumentNames.joinIntoString (" ") + " with "
                               + option.name + ", whose " + option.valueName + " names it; leave out '" + invocation.arguments[0] + "'.");

        expected = 0;
    }

    if (invocation.arguments.size() != expected)
    {
        const auto wanted = expected == 0 ? juce::String ("takes no arguments")
                                          : "needs " + subcommand->argumentNames.joinIntoString (" ");
        return usageError ("'" + subcommand->name + "' " + wanted + ", but " + juce::String (invocation.arguments.size())
                           + (invocation.arguments.size() == 1 ? " was" : " were") + " given; " + seeHelp() + "how to use it.");
    }

    for (auto& option : subcommand->options)
        if (option.required && ! invocation.has (option.name))
            return usageError ("'" + subcommand->name + "' needs " + option.name + " " + option.valueName + "; "
                               + seeHelp() + "how to use it.");

    result.action = Action::run;
    return result;
}
