/*
 * Turns the value of --device into a selector and compares connected devices with it. parse looks
 * at the prefix first and takes what has none as a path; a value that names nothing comes back
 * with a problem sentence, and matches then refuses every device. describe gives the wording for
 * messages.
 */
#include "cli/DeviceSelector.h"

#include "cli/Console.h"
#include "cli/ConsoleLanguage.h"

DeviceSelector::DeviceSelector (Kind selectorKind, const juce::String& selectorValue)
    : kind (selectorKind), value (selectorValue)
{
}

DeviceSelector::Parsed DeviceSelector::parse (const juce::String& optionValue)
{
    const auto withPrefix = [&] (Kind prefixKind, const char* prefix, const char* what, const char* example) -> Parsed
    {
        // Cuts the prefix off by its length: "port:1-2.3" loses five characters and leaves
        // "1-2.3".
        const auto rest = optionValue.substring (juce::String (prefix).length());

        if (rest.isEmpty())
            return { DeviceSelector (prefixKind, rest),
                     juce::String ("'--device ") + prefix + "' needs the " + what + " after the colon (" + prefix + example
                       + "); run '" + Console::programName + " list' to see the devices." };

        return { DeviceSelector (prefixKind, rest), {} };
    };

    // The prefixes are case-sensitive and come before the path, so "Port:1" is a path, and a path
    // that begins with "port:" cannot be named.
    if (optionValue.startsWith (portPrefix))
        return withPrefix (Kind::port, portPrefix, "USB port", "1-2.3");

    if (optionValue.startsWith (serialPrefix))
        return withPrefix (Kind::serial, serialPrefix, "serial number", "0042");

    if (optionValue.isEmpty())
        return { DeviceSelector (Kind::path, optionValue),
                 juce::String ("'--device' needs the path of a device, port:PORT or serial:SERIAL; run '")
                   + Console::programName + " list' to see the devices." };

    return { DeviceSelector (Kind::path, optionValue), {} };
}

bool DeviceSelector::matches (const HidDeviceDescription& device) const
{
    // An unknown port or serial is an empty string too, so an empty value would otherwise equal
    // it.
    if (value.isEmpty())
        return false;

    switch (kind)
    {
        case Kind::path:   return device.path == value;
        case Kind::port:   return device.port == value;
        case Kind::serial: return device.serial == value;
    }

    return false;
}

juce::String DeviceSelector::describe() const
{
    // The value comes from the command line, so it is made printable before it enters a sentence.
    const auto shown = Console::printable (value);

    switch (kind)
    {
        case Kind::path:   return "'" + shown + "'";
        case Kind::port:   return ConsoleLanguage::text ("cli.selector.port", { { "port", shown } });
        case Kind::serial: return ConsoleLanguage::text ("cli.selector.serial", { { "serial", shown } });
    }

    return shown;
}
