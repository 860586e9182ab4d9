#pragma once

#include "kit/usb/VekLibUSBManager.h"

#include <juce_events/juce_events.h>

#include <functional>

class FirmwareImage;

/// Wakes a console command when a device of the image's kind (its ids, or the default pairs
/// for an image that names none) is plugged in or out: libusb hot-plug or the udev monitor
/// report it, and `onChange` runs on the message thread. Notices that come close together fold
/// into one call. Where neither can report (no udev daemon), nothing calls: the command looks
/// again by itself as well (every lookAgainMs). Made and destroyed on the message thread; at
/// most one exists at a time (it owns the USB watcher while it lives).
class ArrivalWatch final : private VekLibUSBManager::Listener,
                           private juce::AsyncUpdater
{
public:
    /// How often a command that waits for devices looks for them again by itself.
    static constexpr int lookAgainMs = 1000;

    ArrivalWatch (const FirmwareImage& image, std::function<void()> onChange);

    /// No call of onChange once this returns.
    ~ArrivalWatch() override;

private:
    void usbDeviceChanged (int) override    { triggerAsyncUpdate(); }
    void handleAsyncUpdate() override       { onChange(); }

    std::function<void()> onChange;

    JUCE_DECLARE_NON_COPYABLE (ArrivalWatch)
};
