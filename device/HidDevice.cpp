#include "device/HidDevice.h"

#include "device/DeviceClaim.h"
#include "device/DeviceText.h"
#include "device/HidApiLock.h"
#include "device/InputDrain.h"
#include "device/ReportDescriptor.h"
#include "device/UsbPort.h"

#include <algorithm>
#include <array>

namespace
{
    constexpr int versionTimeoutMs = 500;

    /// HidDevice objects alive, and why the layer did not start; guarded by hidApiLock().
    int hidLayerUsers = 0;
    juce::String startProblem;
}

//==============================================================================
HidDevice::HidDevice()
{
    const std::lock_guard<std::mutex> lock (hidApiLock());

    if (hidLayerUsers++ != 0)
        return;

    startProblem.clear();

    if (hid_init() != 0)
    {
        // hid_error (nullptr) is the reason hid_init left, when the backend gives one.
        const auto reason = textFromDevice (hid_error (nullptr));
        startProblem = reason.isNotEmpty() && reason != "Success" ? reason : juce::String ("hid_init failed");
    }
}

juce::String HidDevice::layerProblem()
{
    const std::lock_guard<std::mutex> lock (hidApiLock());
    return startProblem;
}

HidDevice::~HidDevice()
{
    const std::lock_guard<std::mutex> lock (hidApiLock());

    if (--hidLayerUsers == 0)
        hid_exit();

    deviceTable.clear();
}

HidDeviceDescription HidDevice::describe (const hid_device_info& record)
{
    HidDeviceDescription d;
    d.vendorId = record.vendor_id;
    d.productId = record.product_id;
    d.releaseNumber = record.release_number;
    d.usagePage = record.usage_page;
    d.usage = record.usage;
    d.interfaceNumber = record.interface_number;
    d.manufacturer = textFromDevice (record.manufacturer_string);
    d.product = textFromDevice (record.product_string);
    d.serial = textFromDevice (record.serial_number);
    d.path = pathFromDevice (record.path);
    d.port = usbPortOf (d.path);
    d.outputReportBytes = ReportDescriptor::unnumberedOutputReportBytesAt (d.path);
    return d;
}

//==============================================================================
const HidDevice::DeviceTable& HidDevice::findDevices (juce::uint16 vendorId, juce::uint16 productId,
                                                      const juce::String& manufacturer,
                                                      const juce::String& product)
{
    auto* records = enumerateHid (0, 0);
    deviceTable.clear();

    for (auto* r = records; r != nullptr; r = r->next)
    {
        if (vendorId != 0 && vendorId != r->vendor_id)      continue;
        if (productId != 0 && productId != r->product_id)   continue;
        if (manufacturer.isNotEmpty() && manufacturer != textFromDevice (r->manufacturer_string))  continue;
        if (product.isNotEmpty() && product != textFromDevice (r->product_string))                 continue;

        auto description = describe (*r);
        deviceTable.set (description.path, description);
    }

    if (records != nullptr)
        hid_free_enumeration (records);

    return deviceTable;
}

//==============================================================================
juce::String HidDevice::queryVersion (const juce::String& path)
{
    return versionAnswerOf (openHidPath (path));
}

juce::String HidDevice::queryVersion (juce::uint16 vendorId, juce::uint16 productId)
{
    return versionAnswerOf (openHidIds (vendorId, productId));
}

juce::String HidDevice::queryVersionAt (const juce::String& path)
{
    // The request is a report too: never in the middle of an update's transfer, and no
    // update starts while the answer is awaited.
    const DeviceClaim claim (path, DeviceClaim::Purpose::query);

    if (! claim.isHeld())
        return {};

    return versionAnswerOf (claim.openDevice());
}

juce::String HidDevice::versionAnswerOf (hid_device* device)
{
    juce::String version;

    if (device == nullptr)
        return version;

    // A report the device queued before the request is no answer to it: read every one
    // away first, as the write thread does before its data. A device that keeps sending
    // would give one of its own reports for the answer: it is not asked.
    if (! InputDrain::drain (device))
    {
        hid_close (device);
        return version;
    }

    // One buffer for request and answer; its last byte is never read into, so the text
    // always ends inside it.
    std::array<juce::uint8, outputReportSize> buffer {};
    buffer[1] = 'V';

    hid_write (device, buffer.data(), buffer.size());
    const auto received = hid_read_timeout (device, buffer.data(), (size_t) inputReportSize, versionTimeoutMs);

    if (received > 0)
    {
        const auto end = std::min (received, inputReportSize);

        for (int i = 3; i < end && buffer[(size_t) i] != 0; ++i)
            version << juce::String::charToString ((juce::juce_wchar) buffer[(size_t) i]);
    }

    hid_close (device);
    return version;
}
