#pragma once

#include <juce_core/juce_core.h>

/// The USB port a HID device is plugged into, from its node path as hidapi gives it: the text
/// that stays the same when the unit restarts and comes back at another node.
///
/// Linux (UsbPortLinux.cpp): "busnum-devpath" of the USB device above a hidraw node, such as
/// "1-2.3" (bus 1, port 3 of the hub on root port 2), the name the kernel gives the device.
/// Windows (UsbPortWindows.cpp): the location path of the USB device above the HID interface,
/// such as "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)".
///
/// Empty when the path is no device node (the simulated devices' "sim:..."), the node is not
/// below a USB device, or the system cannot say. Any thread; asks the system each time.
juce::String usbPortOf (const juce::String& hidPath);
