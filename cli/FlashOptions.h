#pragma once

#include <juce_core/juce_core.h>

/// The options of `flash` (and the ones `station` shares with it).
struct FlashOptions
{
    juce::String devicePath;   ///< empty: the only match
    bool all = false;          ///< every matching device, side by side
    bool wait = false;
    int waitSeconds = 0;       ///< 0: forever
    bool verify = true;
    bool allowOlder = false;
    bool reinstall = false;    ///< write a device that already reports the image's version
    bool json = false;
};
