/*
 * Argument lists are parsed against the program's own table, subcommands(), and the resulting
 * action is checked together with what belongs to it: a subcommand with its arguments and options,
 * or a problem to print. The help texts made from the same table are then searched for its names
 * and options. Since both halves use the real table, a change to a subcommand, an option or the
 * wording of a message can show up here. Parsing is tested from a table of cases, the help by
 * walking through the subcommands.
 */
#include "cli/CommandLine.h"
#include "cli/Subcommands.h"

#include <gtest/gtest.h>

namespace
{

// The defaults let a row stop at the last field it needs: a help row ends at its action. A usage
// error has to fill the three fields before its message with "", {}, {}.
struct ParseCase
{
    const char* name;
    juce::StringArray arguments;
    CommandLine::Action action;
    const char* subcommand = "";                          ///< for Action::run
    juce::StringArray positional = {};                    ///< for Action::run
    // Keys keep their dashes, and an option given without a value is present with an empty text,
    // as in { "--json", "" }.
    std::map<juce::String, juce::String> options = {};    ///< for Action::run
    // A part of the message is enough; the comparison is by contains, not by equality.
    const char* problemMentions = "";                     ///< for Action::usageError
};

using Action = CommandLine::Action;

// The rows on --wait show the rule for an optional value: it is taken only after an equals sign.
// In "flash a.bin --wait 5" the 5 therefore counts as a second IMAGE, and the message answers "2
// were given" and suggests '--wait=5'. An option such as --language, which must have a value,
// takes it from the next argument or after an equals sign. A double dash ends the options, so
// "--help" after it is an ordinary argument.
const ParseCase parseCases[] = {
    { "nothing", {}, Action::usageError, "", {}, {}, "no subcommand given" },
    { "help alone", { "--help" }, Action::showHelp },
    { "help after a subcommand and its options", { "info", "--json", "--help" }, Action::showHelp },
    { "help after a double dash is an argument", { "info", "--", "--help" }, Action::run, "info", { "--help" } },
    { "version alone", { "--version" }, Action::showVersion },
    { "version with more", { "--version", "list" }, Action::usageError, "", {}, {}, "'--version' takes nothing" },
    { "unknown subcommand", { "frobnicate" }, Action::usageError, "", {}, {}, "'frobnicate' is not a subcommand" },
    { "option before the subcommand", { "--json", "list" }, Action::usageError, "", {}, {}, "'--json' is not a subcommand" },
    { "info with its image", { "info", "a.bin" }, Action::run, "info", { "a.bin" } },
    { "options around the image", { "info", "--json", "a.bin", "--language", "zh-TW" }, Action::run, "info",
      { "a.bin" }, { { "--json", "" }, { "--language", "zh-TW" } } },
    { "value after an equals sign", { "info", "--language=zh-CN", "a.bin" }, Action::run, "info",
      { "a.bin" }, { { "--language", "zh-CN" } } },
    { "the last value given wins", { "info", "a.bin", "--language", "en", "--language", "zh-CN" }, Action::run, "info",
      { "a.bin" }, { { "--language", "zh-CN" } } },
    { "an argument that looks like an option after a double dash", { "info", "--", "-odd.bin" }, Action::run, "info", { "-odd.bin" } },
    { "a lone dash is an argument", { "info", "-" }, Action::run, "info", { "-" } },
    { "value not among the choices", { "info", "a.bin", "--language", "fr" }, Action::usageError, "", {}, {},
      "'--language' takes en, zh-CN or zh-TW, not 'fr'" },
    { "choices compared exactly", { "info", "a.bin", "--language=zh-cn" }, Action::usageError, "", {}, {}, "not 'zh-cn'" },
    { "value missing at the end", { "info", "a.bin", "--language" }, Action::usageError, "", {}, {},
      "'--language' needs a LANGUAGE after it: en, zh-CN or zh-TW" },
    { "image missing", { "info", "--json" }, Action::usageError, "", {}, {}, "'info' needs IMAGE, but 0 were given" },
    { "two images", { "info", "a.bin", "b.bin" }, Action::usageError, "", {}, {}, "but 2 were given" },
    { "list with every option", { "list", "--all", "--json", "--query-version" }, Action::run, "list",
      {}, { { "--all", "" }, { "--json", "" }, { "--query-version", "" } } },
    { "flag given a value", { "list", "--json=yes" }, Action::usageError, "", {}, {}, "'--json' takes no value" },
    { "option of another subcommand", { "watch", "--all" }, Action::usageError, "", {}, {}, "'watch' has no option '--all'" },
    { "short option", { "list", "-a" }, Action::usageError, "", {}, {}, "'list' has no option '-a'" },
    { "argument where none is taken", { "list", "extra" }, Action::usageError, "", {}, {}, "'list' takes no arguments, but 1 was given" },
    { "a station profile stands for IMAGE", { "station", "--profile", "line.profile", "--json" }, Action::run, "station",
      {}, { { "--profile", "line.profile" }, { "--json", "" } } },
    { "a station profile and an IMAGE", { "station", "a.bin", "--profile", "line.profile" }, Action::usageError, "", {}, {},
      "'station' takes no IMAGE with --profile, whose FILE names it; leave out 'a.bin'." },
    { "a station without IMAGE or profile", { "station" }, Action::usageError, "", {}, {}, "'station' needs IMAGE, but 0 were given" },
    { "short help alone", { "-h" }, Action::showHelp },
    { "help of an unknown subcommand", { "help", "frobnicate" }, Action::usageError, "", {}, {}, "'frobnicate' is not a subcommand" },
    { "help of two subcommands", { "help", "flash", "info" }, Action::usageError, "", {}, {}, "'help' takes at most one SUBCOMMAND" },
    { "a value of --wait after a space", { "flash", "a.bin", "--wait", "5" }, Action::usageError, "", {}, {},
      "'flash' needs IMAGE, but 2 were given; a value of '--wait' is given with an equals sign: '--wait=5'." },
    { "a value of --wait before the image", { "flash", "--wait", "5", "a.bin" }, Action::usageError, "", {}, {}, "'--wait=5'" },
    { "--wait alone before the image", { "flash", "--wait", "a.bin" }, Action::run, "flash", { "a.bin" }, { { "--wait", "" } } },
    { "--wait with its value", { "flash", "a.bin", "--wait=5" }, Action::run, "flash", { "a.bin" }, { { "--wait", "5" } } },
    { "keygen without -s", { "keygen", "-p", "k.pub" }, Action::usageError, "", {}, {},
      "'keygen' needs -s KEY.sec; run 'device-updater-cli keygen --help'" },
    { "keygen without either", { "keygen" }, Action::usageError, "", {}, {}, "'keygen' needs -p KEY.pub and -s KEY.sec" },
    { "sign without -s", { "sign", "a.bin" }, Action::usageError, "", {}, {}, "'sign' needs -s KEY.sec" },
};

// Holds no state; it gives the parameterised test a suite name and its parameter type.
class CommandLineParse : public testing::TestWithParam<ParseCase> {};

} // namespace

// Rows for help and version are checked by their action alone; the other two actions have more to
// compare.
TEST_P (CommandLineParse, GivesTheActionAndWhatItNeeds)
{
    const auto& c = GetParam();
    const auto result = CommandLine::parse (c.arguments, subcommands());

    // Stops at a wrong action, as the fields below mean something only for the right one. The
    // problem is printed because an unexpected usage error explains itself there.
    ASSERT_EQ (result.action, c.action) << result.problem;

    if (c.action == Action::run)
    {
        // Has to hold before the name is read through the pointer.
        ASSERT_NE (result.subcommand, nullptr);
        EXPECT_EQ (result.subcommand->name, c.subcommand);
        // Arguments and options are compared whole, so an extra entry fails as well as a missing
        // one.
        EXPECT_EQ (result.invocation.arguments, c.positional);
        EXPECT_EQ (result.invocation.options, c.options);
    }

    if (c.action == Action::usageError)
    {
        EXPECT_TRUE (result.problem.contains (c.problemMentions)) << result.problem;
        // One sentence that ends the line and says what to do.
        EXPECT_TRUE (result.problem.endsWith (".")) << result.problem;
        // With the full stop at the end, this keeps the problem to one line of stderr.
        EXPECT_FALSE (result.problem.containsChar ('\n')) << result.problem;
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, CommandLineParse, testing::ValuesIn (parseCases),
                          [] (const auto& testInfo)
                          {
                              // GoogleTest accepts only letters, digits and underscores in these
                              // names, and they must be unique. Characters other than small
                              // letters and spaces are dropped, then spaces become underscores:
                              // "keygen without -s" gives keygen_without_s. Two names that differ
                              // only in capitals, digits or punctuation would collide.
                              return juce::String (testInfo.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyz ")
                                                                   .replaceCharacter (' ', '_').toStdString();
                          });

TEST (CommandLineHelp, EachSubcommandHasItsOwnHelpAskedInEveryWay)
{
    for (auto& subcommand : subcommands())
    {
        SCOPED_TRACE (subcommand.name.toStdString());
        // The fourth way shows that a request for help wins over mistakes beside it: "list a.bin
        // --json -h" is help, although list takes no arguments.
        const juce::StringArray ways[] = { { subcommand.name, "--help" }, { subcommand.name, "-h" }, { "help", subcommand.name },
                                           { subcommand.name, "a.bin", "--json", "-h" } };

        for (auto& arguments : ways)
        {
            const auto parsed = CommandLine::parse (arguments, subcommands());
            EXPECT_EQ (parsed.action, Action::showHelp) << arguments.joinIntoString (" ");
            // Compares addresses, not names. It holds because subcommands() gives the same table
            // at each call and the parser points into it; a table returned by value would break
            // this.
            EXPECT_EQ (parsed.subcommand, &subcommand) << arguments.joinIntoString (" ");
        }

        // Its own usage, options and nothing of the others.
        const auto help = subcommandHelpText (subcommand);
        // The line end after the synopsis makes this the whole first line, with nothing following
        // it.
        EXPECT_TRUE (help.startsWith ("Usage: device-updater-cli " + synopsisOf (subcommand) + "\n")) << help;

        for (auto& option : subcommand.options)
            EXPECT_TRUE (help.contains ("\n  " + option.name)) << option.name;

        // The space after the name keeps it from matching a longer name that merely begins with
        // it.
        for (auto& other : subcommands())
        {
            if (other.name == subcommand.name)
                continue;

            EXPECT_FALSE (help.contains ("Usage: device-updater-cli " + other.name + " ")) << other.name;
        }

        // At most 24 lines pass.
        EXPECT_LT (juce::StringArray::fromLines (help).size(), 25) << "a short help";
    }

    // Required options without brackets, the others in them.
    const auto keygen = subcommandHelpText (*CommandLine::parse ({ "help", "keygen" }, subcommands()).subcommand);
    // The pointer taken from the parse result leads into the table, so it stays valid after that
    // temporary result is gone. The options shown bare, -p and -s, are those whose absence is a
    // usage error in the cases above.
    EXPECT_TRUE (keygen.startsWith ("Usage: device-updater-cli keygen -p KEY.pub -s KEY.sec [--without-password] [--force] [--language LANGUAGE]\n")) << keygen;
    const auto sign = subcommandHelpText (*CommandLine::parse ({ "help", "sign" }, subcommands()).subcommand);
    // The argument comes before the options, and -s is bare while -t has brackets.
    EXPECT_TRUE (sign.startsWith ("Usage: device-updater-cli sign IMAGE -s KEY.sec [-t TRUSTED_COMMENT] [--language LANGUAGE]\n")) << sign;

    // Alone, help is the program's.
    for (const char* alone : { "help", "-h", "--help" })
    {
        const juce::StringArray arguments (alone);
        const auto parsed = CommandLine::parse (arguments, subcommands());
        EXPECT_EQ (parsed.action, Action::showHelp);
        // A null subcommand is how the caller tells a request for the program's help from one for
        // a subcommand's.
        EXPECT_EQ (parsed.subcommand, nullptr);
    }
}

// The indentation is part of what is checked: a subcommand's name stands after two spaces, its
// options after six.
TEST (CommandLineHelp, ListsEverySubcommandOptionAndExitCode)
{
    const auto help = helpText (subcommands());

    for (auto& subcommand : subcommands())
    {
        EXPECT_TRUE (help.contains ("\n  " + subcommand.name + " ")) << subcommand.name;

        for (auto& option : subcommand.options)
            EXPECT_TRUE (help.contains ("      " + option.name)) << subcommand.name << " " << option.name;
    }

    // The code is padded to five columns and followed by two spaces: 130 becomes "  130  " and
    // then its meaning, up to the line end. A code added to allExitCodes needs its line in the
    // help to pass.
    for (auto code : allExitCodes)
        EXPECT_TRUE (help.contains (juce::String (toInt (code)).paddedLeft (' ', 5) + "  " + meaningOf (code) + "\n"))
            << toInt (code);
}
