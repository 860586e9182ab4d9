#pragma once

#include <juce_core/juce_core.h>

namespace juce
{

/** One connected USB device as the kit's device listing found it. */
struct UsbDeviceInfo
{
    uint16 vendorId = 0;
    uint16 productId = 0;
    uint8 busNumber = 0;
    uint8 deviceAddress = 0;
    String manufacturer;    ///< empty when the device could not be opened or has no such text
    String product;
    String serialNumber;
    /// Manufacturer, " - ", product, " - " and bus number and device address as "%02X%02X";
    /// empty when the device could not be opened.
    String description;
    /// "%04X %04X %02X %02X": vendor id, product id, bus number, device address.
    String idText;
};

} // namespace juce
