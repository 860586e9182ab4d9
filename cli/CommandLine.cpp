/*
 * Turns the program's argument list into one CommandLine value: a subcommand with its options and
 * arguments, a request for help or the version, or a usage error. parse settles help and version
 * first, then walks the arguments once against the options of the chosen subcommand, and only then
 * checks what needs the whole line: the number of arguments and the required options. The first
 * problem found ends the parse, so the order of the checks decides which message the user sees.
 * Messages are built from ConsoleLanguage keys and named fields.
 */
#include "cli/CommandLine.h"

#include "cli/Console.h"
#include "cli/ConsoleLanguage.h"

namespace
{

/// The command that ends most usage errors: "device-updater-cli [SUBCOMMAND] --help".
juce::String helpCommand (const juce::String& subcommand = {})
{
    return juce::String (Console::programName) + (subcommand.isEmpty() ? "" : " " + subcommand) + " --help";
}

/// A usage error in the user's language (ConsoleLanguage::text).
juce::String usageText (const char* key, std::initializer_list<std::pair<const char*, juce::String>> fields = {})
{
    return ConsoleLanguage::text (key, fields);
}

// Sets no action: a new CommandLine already has Action::usageError, so a result counts as an error
// until parse gives it another action.
CommandLine usageError (const juce::String& problem)
{
    CommandLine result;
    result.problem = problem;
    return result;
}

/// "a, b or c" (or, with "cli.and", "a, b and c"), in the user's language.
juce::String choiceList (const juce::StringArray& choices, const char* conjunctionKey = "cli.or")
{
    // For a, b, c the join takes the first two, giving "a, b", and the last is added after the
    // conjunction. No spaces are added around the conjunction, so its text has to bring them. One
    // choice comes back alone, none as an empty string.
    return choices.size() < 2 ? choices.joinIntoString ("")
                              : choices.joinIntoString (", ", 0, choices.size() - 1) + usageText (conjunctionKey) + choices[choices.size() - 1];
}

// The match is exact and case-sensitive. The pointer leads into the caller's table, which must
// therefore outlive the CommandLine that keeps it.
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

// JUCE's StringArray gives an empty string for an index out of range, so arguments[0] can be
// tested here before the list is known to hold anything.
CommandLine CommandLine::parse (const juce::StringArray& arguments, const std::vector<Subcommand>& table)
{
    // "help" and "help SUBCOMMAND"; "--help" or "-h" anywhere before "--", after a
    // subcommand for its own help.
    if (arguments[0] == "help")
    {
        if (arguments.size() > 2)
            return usageError (usageText ("cli.helpTakesOne", { { "help", helpCommand() } }));

        CommandLine help;
        help.action = Action::showHelp;

        // Plain "help" skips the lookup and leaves subcommand null, which stands for the program's
        // own help; a second argument has to name a subcommand.
        if (arguments.size() == 2 && (help.subcommand = findSubcommand (arguments[1], table)) == nullptr)
            return usageError (usageText ("cli.notSubcommand", { { "name", arguments[1] }, { "help", helpCommand() } }));

        return help;
    }

    // This scan comes before any other check, so a line with mistakes in it still gets its help,
    // and "--help" wins even where it would otherwise be read as an option's value.
    for (auto& argument : arguments)
    {
        if (argument == "--")
            break;

        if (isHelpOption (argument))
        {
            CommandLine help;
            help.action = Action::showHelp;
            // Null when the first argument is the help option itself or an unknown name; the
            // program's help is then shown instead of an error.
            help.subcommand = findSubcommand (arguments[0], table);
            return help;
        }
    }

    if (arguments.isEmpty())
        return usageError (usageText ("cli.noSubcommand", { { "help", helpCommand() } }));

    if (arguments[0] == "--version")
    {
        if (arguments.size() > 1)
            return usageError (usageText ("cli.versionAlone"));

        CommandLine version;
        version.action = Action::showVersion;
        return version;
    }

    auto* subcommand = findSubcommand (arguments[0], table);

    if (subcommand == nullptr)
        return usageError (usageText ("cli.notSubcommand", { { "name", arguments[0] }, { "help", helpCommand() } }));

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

        // A lone "-" counts as a positional argument. Since this test comes before the one for
        // "--", a second "--" is positional too.
        if (optionsEnded || ! argument.startsWith ("-") || argument == "-")
        {
            // Only an argument directly after the bare option is noted, for the hint given with
            // the count error below; it is still added as a positional argument.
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

        // The split is at the first "=", so "--name=a=b" gives the name "--name" and the value
        // "a=b".
        const auto hasInlineValue = argument.containsChar ('=');
        const auto name = hasInlineValue ? argument.upToFirstOccurrenceOf ("=", false, false) : argument;
        auto* option = subcommand->findOption (name);

        if (option == nullptr)
            return usageError (usageText ("cli.noOption", { { "subcommand", subcommand->name }, { "option", name },
                                                      { "help", helpCommand (subcommand->name) } }));

        // An empty valueName marks a flag. Even "--flag=" is refused, because the "=" alone counts
        // as giving a value.
        if (option->valueName.isEmpty())
        {
            if (hasInlineValue)
                return usageError (usageText ("cli.takesNoValue", { { "option", name } }));

            invocation.options[name] = {};
            continue;
        }

        juce::String value;

        // An optional value is never taken from the next argument, as that could be a positional
        // one. A required value takes the next argument whatever it looks like, even with a
        // leading "-", and ++i keeps the loop from reading it again.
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
            return usageError (option->choices.isEmpty()
                                   ? usageText ("cli.needsValue", { { "option", name }, { "value", option->valueName } })
                                   : usageText ("cli.needsChoice", { { "option", name }, { "value", option->valueName },
                                                               { "choices", choiceList (option->choices) } }));

        // The comparison is case-sensitive, and an empty value, as from "--name=", passes only if
        // it is among the choices.
        if (! option->choices.isEmpty() && ! option->choices.contains (value))
            return usageError (usageText ("cli.notAChoice", { { "option", name }, { "choices", choiceList (option->choices) },
                                                        { "value", value } }));

        // An option given twice keeps its last value.
        invocation.options[name] = value;
    }

    auto expected = subcommand->argumentNames.size();

    // Such an option replaces the positional arguments: giving both is an error, and with the
    // option alone the expected count drops to 0 so that the check below passes.
    for (auto& option : subcommand->options)
    {
        if (! option.standsForArguments || ! invocation.has (option.name))
            continue;

        if (! invocation.arguments.isEmpty())
            return usageError (usageText ("cli.standsForArguments", { { "subcommand", subcommand->name },
                                                                      { "arguments", subcommand->argumentNames.joinIntoString (" ") },
                                                                      { "option", option.name }, { "value", option.valueName },
                                                                      { "argument", invocation.arguments[0] } }));

        expected = 0;
    }

    if (invocation.arguments.size() != expected)
    {
        const auto count = invocation.arguments.size();
        const auto given = count == 1 ? usageText ("cli.given.one") : usageText ("cli.given.many", { { "count", juce::String (count) } });
        const auto wanted = subcommand->argumentNames.joinIntoString (" ");

        // For a subcommand without arguments, "--wait 5" gives count 1 against expected 0, with
        // "5" noted as the argument after the option, so the message is about the value. With too
        // few arguments the general message is used.
        if (argumentAfterIt.isNotEmpty() && count > expected)
            return usageError (usageText ("cli.valueWithEquals", { { "subcommand", subcommand->name }, { "arguments", wanted }, { "count", given },
                                                             { "option", bareOptionalOption }, { "value", argumentAfterIt } }));

        return usageError (usageText (expected == 0 ? "cli.takesNoArguments" : "cli.needsArguments",
                                { { "subcommand", subcommand->name }, { "arguments", wanted }, { "count", given },
                                  { "help", helpCommand (subcommand->name) } }));
    }

    // Every required option that is missing is named: "needs -p KEY.pub and -s KEY.sec".
    juce::StringArray missing;

    for (auto& option : subcommand->options)
        if (option.required && ! invocation.has (option.name))
            missing.add (option.name + " " + option.valueName);

    if (! missing.isEmpty())
        return usageError (usageText ("cli.needsOptions", { { "subcommand", subcommand->name }, { "options", choiceList (missing, "cli.and") },
                                                      { "help", helpCommand (subcommand->name) } }));

    // Reached only when every check has passed; until here the action is still usageError.
    result.action = Action::run;
    return result;
}
