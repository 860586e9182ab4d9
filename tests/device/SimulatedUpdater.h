#pragma once

// The simulated device (tools/hidsim) that the device layer's tests talk to.

#include <HidSim.h>

#include <string>

namespace simulatedupdater
{
    const std::string devicePath = "sim/updater";

    inline hidsim::DeviceConfig updaterDevice()
    {
        hidsim::DeviceConfig c;
        c.vendorId = 0x0483;
        c.productId = 0x5750;
        c.manufacturer = L"VEK";
        c.product = L"DFU Updater";
        c.path = devicePath;
        return c;
    }
}
