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
    for (auto& option : ImageSignatureOutput::trustOptions())
        options.push_back (option);

    return options;
}

/// Every subcommand's: the language of its messages (and of an image's notes).
OptionSpec languageOption()
{
    return { "--language", "LANGUAGE", "the language of the messages and of an image's notes: en, zh-CN or zh-TW "
                                       "(default: the locale's, LC_ALL, LC_MESSAGES or LANG)", ConsoleLanguage::codes() };
}

/// The options of a row, then --language.
std::vector<OptionSpec> withLanguage (std::vector<OptionSpec> options)
{
    options.push_back (languageOption());
    return options;
}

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

/// The table without --language.
static std::vector<Subcommand> subcommandRows()
{
    std::vector<Subcommand> table {
        { "info", { "IMAGE" },
          "show what a firmware image holds and what an update with it sends",
          withTrustOptions ({ jsonOption() }),
          runInfoCommand },

        { "pack", { "FIRMWARE.raw" },
          "make a firmware image of raw firmware, refusing what the updater or the device would refuse or cut",
          packOptions(),
          runPackCommand },

        { "list", {},
          "list the connected devices of the known kinds (9527:c157, 0483:5550, 3703:0001) with their USB ports",
          { { "--all", {}, "list every HID device", {} },
            jsonOption(),
            { "--query-version", {}, "ask each device of a known kind for its firmware version", {} } },
          runListCommand, true },

        { "flash", { "IMAGE" },
          "write the image into the device it names and wait until the device has finished the update",
          withTrustOptions ({ { "--device", "DEVICE", "the device to write when several fit the image: its path, port:PORT or serial:SERIAL, "
                                    "as 'list' shows them (a port or a serial names the unit also after it comes back at another node)", {} },
            { "--all", {}, "write every connected device that fits the image, side by side; exits with the worst result", {} },
            { "--wait", "SECONDS", "wait for the device to be connected: forever, or at most SECONDS", {}, true },
            { "--no-verify", {}, "skip the check that the device reports the image's version afterwards (format 2)", {} },
            { "--allow-older", {}, "write an image older than the device's firmware", {} },
            { "--reinstall", {}, "write a device that already reports the image's version (else: up_to_date, nothing written)", {} },
            jsonOption() } ),
          runFlashCommand, true },

        { "station", { "IMAGE" },
          "write each device that fits the image as it arrives, once until it is unplugged, until Ctrl+C",
          withTrustOptions ({ { "--profile", "FILE", "take the image, the keys, the log, the slots and the rest of the set-up from a station "
                                   "profile (see the manual page) instead of IMAGE and these options; only --json may be added", {}, false, false, true },
            { "--log", "FILE.csv", "append one CSV line per device: time, device, port, serial, versions before and after, result, "
                                   "seconds, the key id of the image's signature (several stations may share one file)", {} },
            { "--no-verify", {}, "skip the check that each device reports the image's version afterwards (format 2)", {} },
            { "--allow-older", {}, "write an image older than a device's firmware", {} },
            { "--reinstall", {}, "write devices that already report the image's version (else: up_to_date, nothing written)", {} },
            jsonOption() } ),
          runStationCommand, true },

        { "watch", {},
          "show the devices of the known kinds, then each arrival and removal, until Ctrl+C",
          { jsonOption() },
          runWatchCommand, true },

        { "keygen", {},
          "make a key pair for signing images, in minisign's format (the secret key encrypted with a password)",
          { { "-p", "KEY.pub", "the public key file to write (required): what the machines that write images trust", {}, false, true },
            { "-s", "KEY.sec", "the secret key file to write (required), readable by its owner alone", {}, false, true },
            { "--without-password", {}, "store the secret key unencrypted (as minisign -W), for a build server's key nobody else can read", {} },
            { "--force", {}, "replace key files that exist", {} } },
          runKeygenCommand },

        { "sign", { "IMAGE" },
          "sign the image: write IMAGE.minisig beside it, as minisign -S does",
          { { "-s", "KEY.sec", "the secret key to sign with (required); its password is asked when it is encrypted", {}, false, true },
            { "-t", "TRUSTED_COMMENT", "the signed comment shown as the signer (default: \"timestamp:... file:NAME hashed\")", {} } },
          runSignCommand },

        { "verify", { "IMAGE" },
          "check IMAGE.minisig against the image and the trusted keys, and show who signed it",
          { ImageSignatureOutput::trustOptions()[0] },
          runVerifyCommand },
    };

    return table;
}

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

    for (auto& option : subcommand.options)
        synopsis << (option.required ? " " + optionUsage (option) : " [" + optionUsage (option) + "]");

    return synopsis;
}

juce::String subcommandHelpText (const Subcommand& subcommand)
{
    const juce::String program (Console::programName);
    juce::String text;

    text << "Usage: " << program << " " << synopsisOf (subcommand) << "\n\n"
         << subcommand.summary.substring (0, 1).toUpperCase() << subcommand.summary.substring (1) << ".\n";

    if (! subcommand.options.empty())
    {
        text << "\nOptions:\n";

        for (auto& option : subcommand.options)
            text << "  " << optionUsage (option).paddedRight (' ', 20) << "  " << option.help << "\n";
    }

    text << "\nThe exit codes: " << program << " --help. The whole reference: man " << program << ".\n";
    return text;
}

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
        text << "  " << synopsisOf (subcommand) << "\n      " << subcommand.summary << "\n";

        for (auto& option : subcommand.options)
            text << "      " << optionUsage (option).paddedRight (' ', 20)
                 << "  " << option.help << "\n";
    }

    text << "\nExit codes:\n";

    for (auto code : allExitCodes)
        text << juce::String (toInt (code)).paddedLeft (' ', 5) << "  " << meaningOf (code) << "\n";

    // The results one device can end with, the one that leaves most to put right first.
    std::vector<ExitCode> deviceResults;

    for (auto code : allExitCodes)
        if (code != ExitCode::success && code != ExitCode::usageError && code != ExitCode::severalDevices
            && code != ExitCode::packRefused)
            deviceResults.push_back (code);

    std::stable_sort (deviceResults.begin(), deviceResults.end(), [] (ExitCode a, ExitCode b) { return harmOf (a) > harmOf (b); });

    // Results that leave as much to put right rank alike: the one met first stays.
    juce::StringArray order;

    for (size_t i = 0; i < deviceResults.size();)
    {
        juce::StringArray alike;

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
