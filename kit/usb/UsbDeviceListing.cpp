/*
 * Turns libusb's device list into plain records that stay valid after the list is freed. Each
 * device passes a descriptor check and an optional filter by vendor and product id before its
 * record is filled. Numbers come from the descriptor and the list, while the texts need the device
 * to be opened, which may fail without dropping the record.
 */
#include "UsbDeviceListing.h"

#include "UsbDescriptorReport.h"

namespace
{
    bool isWatched (const juce::Array<VekLibUSBManager::WatchedDevice>& watchList,
                    const libusb_device_descriptor& descriptor)
    {
        // Both ids must match within the same record; a vendor from one and a product from another
        // do not count.
        for (const auto& record : watchList)
            if (record.vendorId == descriptor.idVendor && record.productId == descriptor.idProduct)
                return true;

        return false;
    }

    // Expects busNumber and deviceAddress to be set in info already, since the description is
    // built from them.
    void readTexts (libusb_device* device, const libusb_device_descriptor& descriptor, UsbDeviceInfo& info)
    {
        libusb_device_handle* handle = nullptr;

        // Texts of devices that cannot be opened stay empty: this system offers no other way
        // to ask the device for them.
        if (libusb_open (device, &handle) != LIBUSB_SUCCESS || handle == nullptr)
            return;

        info.manufacturer = stringDescriptorText (handle, descriptor.iManufacturer, false);
        info.product = stringDescriptorText (handle, descriptor.iProduct, false);
        info.serialNumber = stringDescriptorText (handle, descriptor.iSerialNumber, false);
        // For bus 1 and address 5 it ends in " - 0105". The separators are there even when both
        // names are empty, so an empty description means the device could not be opened.
        info.description = info.manufacturer + " - " + info.product
                         + juce::String::formatted (" - %02X%02X", info.busNumber, info.deviceAddress);
        libusb_close (handle);
    }
}

juce::Array<UsbDeviceInfo> listUsbDevices (libusb_context* context,
                                     const juce::Array<VekLibUSBManager::WatchedDevice>& watchList)
{
    juce::Array<UsbDeviceInfo> devices;
    libusb_device** list = nullptr;
    // An error comes back as a negative count, which skips the loop and gives an empty result.
    const auto count = (int) libusb_get_device_list (context, &list);

    for (int i = 0; i < count; ++i)
    {
        libusb_device_descriptor descriptor {};

        if (list[i] == nullptr || libusb_get_device_descriptor (list[i], &descriptor) != LIBUSB_SUCCESS)
            continue;

        // An empty watch list means no filter, not no devices.
        if (! watchList.isEmpty() && ! isWatched (watchList, descriptor))
            continue;

        UsbDeviceInfo info;
        info.vendorId = descriptor.idVendor;
        info.productId = descriptor.idProduct;
        info.busNumber = libusb_get_bus_number (list[i]);
        info.deviceAddress = libusb_get_device_address (list[i]);
        info.idText = juce::String::formatted ("%04X %04X %02X %02X", info.vendorId, info.productId,
                                         info.busNumber, info.deviceAddress);
        readTexts (list[i], descriptor, info);
        devices.add (info);
    }

    if (list != nullptr)
        libusb_free_device_list (list, 1);

    return devices;
}
