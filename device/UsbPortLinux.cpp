/*
 * Finds the USB device above a hidraw node through udev and joins its bus number and port path
 * into one text. The result stays empty unless every step succeeds, and the udev objects are
 * released on each way out after they were made.
 */
#include "device/UsbPort.h"

#include <libudev.h>

namespace
{

bool isPortPart (const juce::String& text, const char* allowed)
{
    return text.isNotEmpty() && text.containsOnly (allowed);
}

} // namespace

juce::String usbPortOf (const juce::String& hidPath)
{
    // hidapi-hidraw names a device by its node, "/dev/hidrawN".
    const auto sysname = hidPath.fromLastOccurrenceOf ("/", false, false);

    if (! hidPath.startsWith ("/dev/") || ! sysname.startsWith ("hidraw") || hidPath != "/dev/" + sysname)
        return {};

    auto* context = udev_new();

    if (context == nullptr)
        return {};

    juce::String port;

    if (auto* hidraw = udev_device_new_from_subsystem_sysname (context, "hidraw", sysname.toRawUTF8()))
    {
        const auto* node = udev_device_get_devnode (hidraw);

        // The parent is owned by the child: no unref of its own.
        auto* usbDevice = node != nullptr && hidPath == node
                            ? udev_device_get_parent_with_subsystem_devtype (hidraw, "usb", "usb_device")
                            : nullptr;

        if (usbDevice != nullptr)
        {
            // A missing attribute comes as null, becomes an empty string and is then refused by
            // isPortPart, so no half name such as "1-" is returned.
            const auto busnum = juce::String::fromUTF8 (udev_device_get_sysattr_value (usbDevice, "busnum")).trim();
            const auto devpath = juce::String::fromUTF8 (udev_device_get_sysattr_value (usbDevice, "devpath")).trim();

            if (isPortPart (busnum, "0123456789") && isPortPart (devpath, "0123456789."))
                port = busnum + "-" + devpath;
        }

        // Releasing the child ends the parent's life too; the attribute texts have been copied
        // into strings by now.
        udev_device_unref (hidraw);
    }

    udev_unref (context);
    return port;
}
