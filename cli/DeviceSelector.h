#pragma once

#include "device/HidDeviceDescription.h"

#include <juce_core/juce_core.h>

/// The device `--device` names: a unit by the USB port it is plugged into ("port:1-2.3"), by
/// its serial number ("serial:0042"), or a node by its path (any other value, as 'list' shows
/// it). A path names whatever unit holds that node now; a port or a serial names the unit
/// itself, also after it comes back at another node.
class DeviceSelector final
{
public:
    enum class Kind { path, port, serial };

    /// The selector of an option value; `problem` says what is wrong (one sentence without the
    /// program's name, to be shown as a usage error) when the value cannot be one, and is
    /// empty otherwise.
    struct Parsed;
    static Parsed parse (const juce::String& optionValue);

    Kind getKind() const noexcept               { return kind; }
    /// The path, port or serial, without its prefix.
    const juce::String& getValue() const noexcept   { return value; }

    /// True when the description is the device named: the same path, port or serial (exactly,
    /// case-sensitive). A device whose port or serial is unknown (empty) never matches one.
    bool matches (const HidDeviceDescription&) const;

    /// For sentences: "'/dev/hidraw3'", "the device at port 1-2.3", "the device with serial
    /// 0042". The value is shown as Console::printable makes it.
    juce::String describe() const;

    /// The prefixes, with their colon.
    static constexpr const char* portPrefix = "port:";
    static constexpr const char* serialPrefix = "serial:";

private:
    DeviceSelector (Kind, const juce::String&);

    Kind kind = Kind::path;
    juce::String value;
};

struct DeviceSelector::Parsed
{
    DeviceSelector selector;
    juce::String problem;   ///< empty: `selector` is the device named

    bool isValid() const noexcept   { return problem.isEmpty(); }
};
