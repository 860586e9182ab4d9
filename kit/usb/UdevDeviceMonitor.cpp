/*
 * Receives udev's device events through a netlink socket and reduces each one to a small number.
 * The constructor either ends with a receiving, non-blocking monitor or gives everything back and
 * leaves both pointers null. The other methods therefore need to test only the monitor pointer.
 */
#include "UdevDeviceMonitor.h"

#include <libudev.h>

#include <cstring>
#include <fcntl.h>

UdevDeviceMonitor::UdevDeviceMonitor()
{
    context = udev_new();

    if (context == nullptr)
        return;

    monitor = udev_monitor_new_from_netlink (context, "udev");

    // The filters are set before receiving starts, so no event of another subsystem gets into the
    // queue first. The chain stops at the first step that fails.
    const bool ready = monitor != nullptr
                    && udev_monitor_filter_add_match_subsystem_devtype (monitor, "hidraw", nullptr) >= 0
                    && udev_monitor_filter_add_match_subsystem_devtype (monitor, "usb", "usb_device") >= 0
                    && udev_monitor_enable_receiving (monitor) >= 0;

    if (ready)
    {
        const int fd = udev_monitor_get_fd (monitor);
        const int flags = fd >= 0 ? ::fcntl (fd, F_GETFL) : -1;

        // Without O_NONBLOCK, the read that finds the queue empty would wait instead of returning
        // -1, so failing to set it counts as a failed open.
        if (flags >= 0 && ((flags & O_NONBLOCK) != 0 || ::fcntl (fd, F_SETFL, flags | O_NONBLOCK) == 0))
            return;
    }

    if (monitor != nullptr)
        udev_monitor_unref (monitor);

    monitor = nullptr;
    udev_unref (context);
    context = nullptr;
}

UdevDeviceMonitor::~UdevDeviceMonitor()
{
    if (monitor != nullptr)
        udev_monitor_unref (monitor);

    if (context != nullptr)
        udev_unref (context);
}

bool UdevDeviceMonitor::isOpen() const noexcept
{
    return monitor != nullptr;
}

int UdevDeviceMonitor::getFileDescriptor() const noexcept
{
    return monitor != nullptr ? udev_monitor_get_fd (monitor) : -1;
}

int UdevDeviceMonitor::readNextEvent()
{
    if (monitor == nullptr)
        return -1;

    auto* device = udev_monitor_receive_device (monitor);

    if (device == nullptr)
        return -1;

    // Other actions stay 0, not -1: an owner reading until -1 would otherwise stop at a "bind" and
    // leave later events waiting.
    int event = 0;

    if (const char* action = udev_device_get_action (device))
    {
        if (std::strcmp (action, "add") == 0)
            event = 1;
        else if (std::strcmp (action, "remove") == 0)
            event = 2;
    }

    udev_device_unref (device);
    return event;
}
