#include "cli/Subcommands.h"

#include "cli/Console.h"
#include "cli/FlashCommand.h"
#include "cli/InfoCommand.h"
#include "cli/ListCommand.h"
#include "cli/WatchCommand.h"

namespace
{

OptionSpec jsonOption()
{
    return { "--json", {}, "one JSON object per line (NDJSON) on standard output, nothing else", {} };
}

/// "--json", "--language LANGUAGE", "--wait[=SECONDS]".
juce::String optionUsage (const OptionSpec& option)
{
    if (option.valueName.isEmpty())
        return option.name;

    return option.name + (option.valueOptional ? "[=" + option.valueName + "]" : " " + option.valueName);
}

} // namespace

const std::vector<Subcommand>& subcommands()
{
    static const std::vector<Subcommand> table {
        { "info", { "IMAGE" },
          "show what a firmware image holds and what an update with it sends",
          { jsonOption(),
            { "--language", "LANGUAGE", "the language of the notes: en (default), zh-CN or zh-TW", infoLanguages() } },
          runInfoCommand },

        { "list", {},
          "list the connected devices of the known kinds (9527:c157, 0483:5550, 3703:0001)",
          { { "--all", {}, "list every HID device", {} },
            jsonOption(),
            { "--query-version", {}, "ask each device of a known kind for its firmware version", {} } },
          runListCommand },

        { "flash", { "IMAGE" },
          "write the image into the device it names and wait until the device has finished the update",
          { { "--device", "PATH", "the device to write when several fit the image (a path that 'list' shows)", {} },
            { "--wait", "SECONDS", "wait for the device to be connected: forever, or at most SECONDS", {}, true },
            { "--no-verify", {}, "skip the check that the device reports the image's version afterwards (format 2)", {} },
            { "--allow-older", {}, "write an image older than the device's firmware", {} },
            jsonOption() },
          runFlashCommand },

        { "watch", {},
          "show the devices of the known kinds, then each arrival and removal, until Ctrl+C",
          { jsonOption() },
          runWatchCommand },
    };

    return table;
}

juce::String helpText (const std::vector<Subcommand>& table)
{
    const juce::String program (Console::programName);
    juce::String text;

    text << "Usage: " << program << " SUBCOMMAND [OPTIONS] [ARGUMENTS]\n"
         << "       " << program << " --help | --version\n\n"
         << "Reads firmware images for USB HID devices in their update mode and finds those devices.\n"
         << "Results go to standard output; errors go to standard error.\n\n"
         << "Subcommands:\n";

    for (auto& subcommand : table)
    {
        auto synopsis = subcommand.name;

        for (auto& argument : subcommand.argumentNames)
            synopsis << " " << argument;

        for (auto& option : subcommand.options)
            synopsis << " [" << optionUsage (option) << "]";

        text << "  " << synopsis << "\n      " << subcommand.summary << "\n";

        for (auto& option : subcommand.options)
            text << "      " << optionUsage (option).paddedRight (' ', 20)
                 << "  " << option.help << "\n";
    }

    text << "\nExit codes:\n";

    for (auto code : allExitCodes)
        text << juce::String (toInt (code)).paddedLeft (' ', 5) << "  " << meaningOf (code) << "\n";

    return text;
}
