/*
 * Wraps the hidapi calls that open and list devices, so that they run one at a time under a
 * process-wide mutex, let go before the caller uses the handle or list.
 */
#include "device/HidApiLock.h"

std::mutex& hidApiLock()
{
    static std::mutex lock;
    return lock;
}

hid_device* openHidPath (const juce::String& path)
{
    const std::lock_guard<std::mutex> lock (hidApiLock());
    return hid_open_path (path.toRawUTF8());
}

hid_device* openHidIds (unsigned short vendorId, unsigned short productId)
{
    const std::lock_guard<std::mutex> lock (hidApiLock());
    return hid_open (vendorId, productId, nullptr);
}

hid_device_info* enumerateHid (unsigned short vendorId, unsigned short productId)
{
    const std::lock_guard<std::mutex> lock (hidApiLock());
    return hid_enumerate (vendorId, productId);
}
