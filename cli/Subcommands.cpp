/*
 * Holds the table that parsing, help and dispatch share, and renders the help texts from it.
 * subcommandRows() lists the rows with their run functions; subcommands() appends --language to
 * each row once and keeps the result for the life of the process. synopsisOf() and optionUsage()
 * turn a row into its usage line, which both help screens use. subcommandHelpText() looks its
 * words up in the program's language, while helpText() writes the general screen in English and
 * works out the ranking of device results from harmOf().
 */
#include "cli/Subcommands.h"

#include "cli/Console.h"
#include "cli/ConsoleLanguage.h"
#include "cli/FlashCommand.h"
#include "cli/ImageSignatureOutput.h"
#include "cli/InfoCommand.h"
#include "cli/KeygenCommand.h"
#include "cli/ListCommand.h"
#include "cli/PackCommand.h"
#include "cli/SignCommand.h"
#include "cli/StationCommand.h"
#include "cli/VerifyCommand.h"
#include "cli/WatchCommand.h"
#include "trust/TrustedKeyFolders.h"

#include <algorithm>
#include <vector>

namespace
{

/// The options of a command that reads images, and the trust options after them.
std::vector<OptionSpec> withTrustOptions (std::vector<OptionSpec> options)
{
    // The order of trustOptions() counts: these follow the command's own options in the help, and
    // the verify row takes the first one by index.
    for (auto& option : ImageSignatureOutput::trustOptions())
        options.push_back (option);

    return options;
}

/// Every subcommand's: the language of its messages (and of an image's notes).
OptionSpec languageOption()
{
    // The codes fill the choices field, the only values accepted, so a language added to
    // ConsoleLanguage::codes() is accepted here with no further edit.
    return { "--language", "LANGUAGE", "cli.help.language", ConsoleLanguage::codes() };
}

/// The options of a row, then --language.
std::vector<OptionSpec> withLanguage (std::vector<OptionSpec> options)
{
    options.push_back (languageOption());
    return options;
}

OptionSpec jsonOption()
{
    return { "--json", {}, "cli.help.json", {} };
}

/// "--json", "--language LANGUAGE", "--wait[=SECONDS]".
juce::String optionUsage (const OptionSpec& option)
{
    if (option.valueName.isEmpty())
        return option.name;

    // An optional value is tied to the name with '=', since a separate word could not be told from
    // a positional argument: in 'flash --wait 30' the 30 would be the IMAGE.
    return option.name + (option.valueOptional ? "[=" + option.valueName + "]" : " " + option.valueName);
}

} // namespace

/// The table without --language.
static std::vector<Subcommand> subcommandRows()
{
    // Fields are set by position. After an option's choices come valueOptional, required and
    // standsForArguments: --wait sets the first, keygen's -p and -s the second, --profile the
    // third. A true after the run function sets needsHidLayer. A field added in the middle of
    // OptionSpec or Subcommand would shift these values.
    std::vector<Subcommand> table {
        { "info", { "IMAGE" },
          "cli.help.info",
          withTrustOptions ({ jsonOption() }),
          runInfoCommand },

        { "pack", { "FIRMWARE.raw" },
          "cli.help.pack",
          packOptions(),
          runPackCommand },

        { "list", {},
          "cli.help.list",
          { { "--all", {}, "cli.help.list.all", {} },
            jsonOption(),
            { "--query-version", {}, "cli.help.list.queryVersion", {} } },
          runListCommand, true },

        { "flash", { "IMAGE" },
          "cli.help.flash",
          withTrustOptions ({ { "--device", "DEVICE", "cli.help.flash.device", {} },
            { "--all", {}, "cli.help.flash.all", {} },
            { "--wait", "SECONDS", "cli.help.flash.wait", {}, true },
            { "--no-verify", {}, "cli.help.flash.noVerify", {} },
            { "--allow-older", {}, "cli.help.flash.allowOlder", {} },
            { "--reinstall", {}, "cli.help.flash.reinstall", {} },
            jsonOption() } ),
          runFlashCommand, true },

        { "station", { "IMAGE" },
          "cli.help.station",
          withTrustOptions ({ { "--profile", "FILE", "cli.help.station.profile", {}, false, false, true },
            { "--log", "FILE.csv", "cli.help.station.log", {} },
            { "--no-verify", {}, "cli.help.station.noVerify", {} },
            { "--allow-older", {}, "cli.help.station.allowOlder", {} },
            { "--reinstall", {}, "cli.help.station.reinstall", {} },
            jsonOption() } ),
          runStationCommand, true },

        { "watch", {},
          "cli.help.watch",
          { jsonOption() },
          runWatchCommand, true },

        { "keygen", {},
          "cli.help.keygen",
          { { "-p", "KEY.pub", "cli.help.keygen.p", {}, false, true },
            { "-s", "KEY.sec", "cli.help.keygen.s", {}, false, true },
            { "--without-password", {}, "cli.help.keygen.withoutPassword", {} },
            { "--force", {}, "cli.help.keygen.force", {} } },
          runKeygenCommand },

        { "sign", { "IMAGE" },
          "cli.help.sign",
          { { "-s", "KEY.sec", "cli.help.sign.s", {}, false, true },
            { "-t", "TRUSTED_COMMENT", "cli.help.sign.t", {} } },
          runSignCommand },

        { "verify", { "IMAGE" },
          "cli.help.verify",
          { ImageSignatureOutput::trustOptions()[0] },
          runVerifyCommand },
    };

    return table;
}

// The table is built on the first call and not changed afterwards, so an OptionSpec pointer from
// findOption() on one of its rows stays valid until the process ends.
const std::vector<Subcommand>& subcommands()
{
    // Every row takes --language, after its own options.
    static const std::vector<Subcommand> table = []
    {
        auto rows = subcommandRows();

        for (auto& row : rows)
            row.options = withLanguage (std::move (row.options));

        return rows;
    }();

    return table;
}

juce::String synopsisOf (const Subcommand& subcommand)
{
    auto synopsis = subcommand.name;

    for (auto& argument : subcommand.argumentNames)
        synopsis << " " << argument;

    // Example: 'keygen -p KEY.pub -s KEY.sec [--without-password] [--force] [--language
    // LANGUAGE]'. An optional value nests its brackets: '[--wait[=SECONDS]]'.
    for (auto& option : subcommand.options)
        synopsis << (option.required ? " " + optionUsage (option) : " [" + optionUsage (option) + "]");

    return synopsis;
}

juce::String subcommandHelpText (const Subcommand& subcommand)
{
    // In the program's language, as its messages are.
    using ConsoleLanguage::text;
    // The first letter is raised further down, so a catalogue entry may start in lower case; an
    // empty one passes through unchanged.
    const auto summary = text (subcommand.summary.toRawUTF8());
    juce::String help;

    help << text ("cli.help.usage", { { "program", Console::programName }, { "synopsis", synopsisOf (subcommand) } }) << "\n\n"
         << text ("cli.help.summary", { { "summary", summary.substring (0, 1).toUpperCase() + summary.substring (1) } }) << "\n";

    if (! subcommand.options.empty())
    {
        help << "\n" << text ("cli.help.options") << "\n";

        // paddedRight() does not cut: '--language LANGUAGE' has 19 characters and gets one space,
        // while a usage over 20 characters stays whole and pushes its help text to the right.
        for (auto& option : subcommand.options)
            help << "  " << optionUsage (option).paddedRight (' ', 20) << "  " << text (option.help.toRawUTF8()) << "\n";
    }

    help << "\n" << text ("cli.help.reference", { { "program", Console::programName } }) << "\n";
    return help;
}

// The catalogue texts are fetched with ConsoleLanguage::english() to match the English sentences
// written out here, unlike in subcommandHelpText().
juce::String helpText (const std::vector<Subcommand>& table)
{
    const juce::String program (Console::programName);
    juce::String text;

    text << "Usage: " << program << " SUBCOMMAND [OPTIONS] [ARGUMENTS]\n"
         << "       " << program << " SUBCOMMAND --help | help [SUBCOMMAND] | -h | --help | --version\n\n"
         << "Makes and reads firmware images for USB HID devices in their update mode and finds those devices.\n"
         << "Results go to standard output; errors go to standard error.\n\n"
         << "Subcommands:\n";

    for (auto& subcommand : table)
    {
        text << "  " << synopsisOf (subcommand) << "\n      " << ConsoleLanguage::english (subcommand.summary) << "\n";

        for (auto& option : subcommand.options)
            text << "      " << optionUsage (option).paddedRight (' ', 20)
                 << "  " << ConsoleLanguage::english (option.help) << "\n";
    }

    text << "\nExit codes:\n";

    for (auto code : allExitCodes)
        text << juce::String (toInt (code)).paddedLeft (' ', 5) << "  " << meaningOf (code) << "\n";

    // The results one device can end with, the one that leaves most to put right first.
    std::vector<ExitCode> deviceResults;

    // A new exit code joins the ranking by itself unless this test names it, so a code that is not
    // the result of one device has to be added here.
    for (auto code : allExitCodes)
        if (code != ExitCode::success && code != ExitCode::usageError && code != ExitCode::severalDevices
            && code != ExitCode::packRefused)
            deviceResults.push_back (code);

    // Sorting also puts codes of equal harm side by side, which the grouping below relies on;
    // being stable, it keeps them in the order of allExitCodes.
    std::stable_sort (deviceResults.begin(), deviceResults.end(), [] (ExitCode a, ExitCode b) { return harmOf (a) > harmOf (b); });

    // Results that leave as much to put right rank alike: the one met first stays.
    juce::StringArray order;

    // The header has no step because the inner loop moves i past a whole group. It takes at least
    // the element at i, whose own harm is the one compared with, so the outer loop ends.
    for (size_t i = 0; i < deviceResults.size();)
    {
        juce::StringArray alike;

        // Example: codes 5, 7 and 8 with harms 9, 4 and 4 form two groups and print as '5, 7 = 8
        // (alike: the first met stays)'.
        for (const auto harm = harmOf (deviceResults[i]); i < deviceResults.size() && harmOf (deviceResults[i]) == harm; ++i)
            alike.add (juce::String (toInt (deviceResults[i])));

        order.add (alike.size() == 1 ? alike[0] : alike.joinIntoString (" = ") + " (alike: the first met stays)");
    }

    text << "\n'flash --all' and 'station' end with the worst result among their devices, in this order from the worst: "
         << order.joinIntoString (", ") << ".\n"
         << "\n'" << program << " SUBCOMMAND --help' shows one subcommand; 'man " << program << "' is the whole reference.\n";

    text << "\nSignatures: the system's policy file " << TrustedKeyFolders::systemPolicyFile().getFullPathName()
         << " (a line 'require-signature') requires them for every user; only an administrator can lift it, and only the keys in "
         << TrustedKeyFolders::system().getFullPathName() << " meet it. A policy file that cannot be read as one requires them too. "
         << "Where the system requires nothing, --require-signature requires them for one run, and the user's trusted-keys "
         << "folder and --trusted-key count as well.\n";

    return text;
}
