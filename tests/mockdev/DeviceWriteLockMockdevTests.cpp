// The device lock on an emulated hidraw node: taken on the node itself, as on a real system.

#include "MockdevTestbed.h"

#include "device/DeviceWriteLock.h"

#include <gtest/gtest.h>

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
