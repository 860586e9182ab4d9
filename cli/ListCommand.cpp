/*
 * Lists connected HID devices, either those of the known pairs or all of them, as text lines or as
 * JSON records. The list is taken once; each device is then asked for its version if that was
 * requested and its pair is known, and is printed before the next one is handled. An empty list is
 * an error with its own exit code.
 */
#include "cli/ListCommand.h"

#include "cli/ConnectedDevice.h"
#include "cli/Console.h"
#include "cli/ConsoleLanguage.h"
#include "device/HidDevice.h"

namespace
{

juce::String knownPairsText()
{
    juce::StringArray pairs;

    for (auto& pair : knownDevicePairs)
        pairs.add (ConnectedDevice::idText (pair.first, pair.second));

    return pairs.joinIntoString (", ");
}

} // namespace

ExitCode runListCommand (const Invocation& invocation, const Console& console)
{
    // Not used by name, but its lifetime spans the listing and the version queries below.
    const HidDevice hidLayer;
    const auto everyDevice = invocation.has ("--all");
    const auto queryVersions = invocation.has ("--query-version");
    const auto devices = listConnectedDevices (everyDevice);

    // With --json too, an empty list gives an error message and no record.
    if (devices.empty())
    {
        console.error (everyDevice ? ConsoleLanguage::text ("cli.list.noHidDevice")
                                   : ConsoleLanguage::text ("cli.list.noKnownDevice", { { "kinds", knownPairsText() } }));
        return ExitCode::noDevice;
    }

    for (auto& device : devices)
    {
        const auto& d = device.description;
        // An unknown device could take the version request for a command of its own.
        const auto asksVersion = queryVersions && isKnownDevicePair (d.vendorId, d.productId);
        const auto version = asksVersion ? HidDevice::queryVersionAt (d.path) : juce::String();

        if (invocation.has ("--json"))
        {
            // The record has three shapes: no version key without --query-version, null for a
            // device that was not asked, and a text for one that was, which is empty if it gave no
            // answer.
            auto record = device.toRecord ("device");

            if (asksVersion)
                record.text ("version", version);
            else if (queryVersions)
                record.unknown ("version");

            console.record (record);
        }
        else
        {
            auto line = device.toLine();

            // An empty version alone cannot tell "not asked" from "no answer", so asksVersion is
            // tested first.
            if (queryVersions)
                line << ConsoleLanguage::text ("cli.line.version", { { "version", ! asksVersion       ? ConsoleLanguage::text ("cli.line.notAsked")
                                                                                 : version.isEmpty() ? ConsoleLanguage::text ("cli.line.noAnswer")
                                                                                                     : Console::printable (version) } });

            console.line (line);
        }
    }

    return ExitCode::success;
}
