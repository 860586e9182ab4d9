#pragma once

#include <juce_core/juce_core.h>

struct udev;
struct udev_monitor;

/**
    The system's device-change notifications on Linux: a libudev netlink monitor on the "udev"
    source (events after udev has applied its rules, so a new node already has its permissions),
    filtered to the subsystems "hidraw" and "usb" (whole devices only, not their interfaces).

    The monitor's descriptor is non-blocking; the owner polls it and then reads with
    readNextEvent() until that returns -1. One thread at a time may use an instance.
*/
class UdevDeviceMonitor final
{
public:
    /// Opens the monitor; isOpen() tells whether that worked (no udev, no netlink: false).
    UdevDeviceMonitor();
    ~UdevDeviceMonitor();

    /// True when the monitor is receiving.
    bool isOpen() const noexcept;

    /// The descriptor to poll for input, or -1 when the monitor is not open.
    int getFileDescriptor() const noexcept;

    /// Reads one pending event without blocking.
    /// Returns 1 for an "add", 2 for a "remove", 0 for any other action (bind, change ...),
    /// and -1 when nothing is pending or the monitor is not open.
    int readNextEvent();

private:
    struct udev* context = nullptr;
    struct udev_monitor* monitor = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UdevDeviceMonitor)
};
