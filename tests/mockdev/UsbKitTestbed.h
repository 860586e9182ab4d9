#pragma once

#include "MockdevTestbed.h"
#include "MockdevUsbDevice.h"

#include "kit/usb/VekLibUSBManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

/// Emulated USB devices, then the process-wide watcher made after them (libusb sees the
/// devices that exist when its context starts). The watcher goes first at the end.
class UsbKitTestbed : public ::testing::Test
{
protected:
    using Device = MockdevUsbDevice::Description;

    void TearDown() override
    {
        VekLibUSBManager::deleteInstance();
    }

    MockdevUsbDevice& add (const Device& description)
    {
        devices.push_back (std::make_unique<MockdevUsbDevice> (testbed, description));
        return *devices.back();
    }

    VekLibUSBManager& watcher()
    {
        return *VekLibUSBManager::getInstance();
    }

    libusb_context* context()
    {
        return watcher().getContext();
    }

    /// One configuration, one interface, one setting with these endpoints.
    static Device withEndpoints (std::vector<MockdevUsbDevice::Endpoint> endpoints, int port = 1)
    {
        Device d;
        d.port = port;
        d.configurations[0].interfaces[0].altSettings[0].endpoints = std::move (endpoints);
        return d;
    }

    MockdevTestbed testbed;
    std::vector<std::unique_ptr<MockdevUsbDevice>> devices;
};
