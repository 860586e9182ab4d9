#pragma once

#include <juce_core/juce_core.h>

/** One connected USB device as the kit's device listing found it. */
struct UsbDeviceInfo
{
    juce::uint16 vendorId = 0;
    juce::uint16 productId = 0;
    juce::uint8 busNumber = 0;
    juce::uint8 deviceAddress = 0;
    juce::String manufacturer;    ///< empty when the device could not be opened or has no such text
    juce::String product;
    juce::String serialNumber;
    /// Manufacturer, " - ", product, " - " and bus number and device address as "%02X%02X";
    /// empty when the device could not be opened.
    juce::String description;
    /// "%04X %04X %02X %02X": vendor id, product id, bus number, device address.
    juce::String idText;
};
