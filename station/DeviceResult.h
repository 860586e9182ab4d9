#pragma once

#include "station/ExitCode.h"

#include <juce_core/juce_core.h>

/// What one device's update came to, as the summary of `flash --all` and the station's log
/// show it. Texts are as the device and the HID layer gave them (untrusted).
struct DeviceResult
{
    juce::String path;
    juce::String serial;          ///< empty: the device gives none
    juce::String versionBefore;   ///< empty: not asked, or no answer
    juce::String versionAfter;    ///< empty: not checked, or no answer
    ExitCode result = ExitCode::success;
    double seconds = 0;           ///< from the start of the update to its verdict
    juce::String port;            ///< the USB port (HidDeviceDescription::port); empty: unknown
    juce::String name;            ///< the result's name when it is not nameOf (result): "up_to_date"
    juce::String keyId;           ///< the key id of the image's signature; empty: not signed

    /// The result as records, tables and logs name it.
    juce::String resultName() const     { return name.isNotEmpty() ? name : juce::String (nameOf (result)); }
};
