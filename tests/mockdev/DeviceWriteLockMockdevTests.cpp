// The device lock on an emulated hidraw node: taken on the node itself, as on a real system.

#include "MockdevTestbed.h"

#include "device/DeviceClaim.h"
#include "device/DeviceWriteLock.h"
#include "device/HidApiLock.h"
#include "device/HidDevice.h"

#include <gtest/gtest.h>
#include <umockdev.h>

#include <cstdio>

TEST (DeviceWriteLockMockdev, AHidrawNodeIsLockedOnItself)
{
    MockdevTestbed testbed;
    ASSERT_TRUE (testbed.isMocked());
    const auto node = juce::String (testbed.addHidraw ({}).node);
    ASSERT_TRUE (node.startsWith ("/dev/hidraw")) << node;

    {
        const DeviceWriteLock update (node);
        ASSERT_EQ (update.getResult(), DeviceWriteLock::Result::acquired) << update.getProblem();
        EXPECT_EQ (DeviceWriteLock (node).getResult(), DeviceWriteLock::Result::busy);
        EXPECT_FALSE (juce::File (DeviceWriteLock::lockObjectFor (node)).exists())
            << "the node was not locked on itself but through a lock file";
    }

    EXPECT_EQ (DeviceWriteLock (node).getResult(), DeviceWriteLock::Result::acquired) << "released with its holder";
}

TEST (DeviceWriteLockMockdev, AClaimOpensOnlyTheNodeItLocked)
{
    MockdevTestbed testbed;
    ASSERT_TRUE (testbed.isMocked());
    const HidDevice hidLayer;
    const auto first = testbed.addHidraw ({});
    const auto node = juce::String (first.node);
    ASSERT_EQ (node, "/dev/hidraw0");

    {
        const DeviceClaim claim (node, DeviceClaim::Purpose::write);
        ASSERT_TRUE (claim.isHeld()) << claim.getProblem();
        auto* device = claim.openDevice();
        EXPECT_NE (device, nullptr) << "the node locked is the node at the path";

        if (device != nullptr)
            hid_close (device);
    }

    // Between the claim and the open, the node at the path becomes another unit's: the
    // system made the node again for it.
    const DeviceClaim claim (node, DeviceClaim::Purpose::write);
    ASSERT_TRUE (claim.isHeld()) << claim.getProblem();

    MockdevTestbed::HidrawDevice other;
    other.serial = "SN-OTHER";
    const auto second = juce::String (testbed.addHidraw (other).node);
    ASSERT_EQ (second, "/dev/hidraw1");

    gchar* rootText = umockdev_testbed_get_root_dir (testbed.get());
    const juce::File root (rootText);
    g_free (rootText);
    ASSERT_EQ (std::rename (root.getChildFile ("dev/hidraw1").getFullPathName().toRawUTF8(),
                            root.getChildFile ("dev/hidraw0").getFullPathName().toRawUTF8()), 0);

    ASSERT_EQ (DeviceWriteLock (node).getResult(), DeviceWriteLock::Result::acquired)
        << "the node made again is not under the first unit's lock";

    // The path opens (the HID layer would write the other unit) ...
    auto* atThePath = openHidPath (node);
    ASSERT_NE (atThePath, nullptr);
    hid_close (atThePath);

    // ... but not through the first unit's claim.
    auto* device = claim.openDevice();
    EXPECT_EQ (device, nullptr) << "the node made again was opened under the first unit's lock";

    if (device != nullptr)
        hid_close (device);
}
