#pragma once

#include "cli/DeviceSelector.h"

#include <juce_core/juce_core.h>

#include <optional>

/// The options of `flash` (and the ones `station` shares with it).
struct FlashOptions
{
    std::optional<DeviceSelector> device;   ///< none: the only match
    juce::String deviceText;   ///< the value of --device as given
    bool all = false;          ///< every matching device, side by side
    bool wait = false;
    int waitSeconds = 0;       ///< 0: forever
    bool verify = true;
    bool allowOlder = false;
    bool reinstall = false;    ///< write a device that already reports the image's version
    bool json = false;
};
