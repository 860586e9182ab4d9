#pragma once

#include "UsbDeviceInfo.h"
#include "VekLibUSBManager.h"

/// Lists the devices of `context` whose descriptor can be read, in libusb's order. When
/// `watchList` is not empty only devices whose vendor and product id pair stands in it are
/// listed. A device that can be opened gets its manufacturer, product and serial-number
/// texts and its description; one that cannot keeps them empty. Runs on the calling thread.
juce::Array<UsbDeviceInfo> listUsbDevices (libusb_context* context,
                                     const juce::Array<VekLibUSBManager::WatchedDevice>& watchList);
