// The device lock on Windows: a named object every user shares, held by no thread.

#include "device/DeviceWriteLock.h"

#include <gtest/gtest.h>

#include <thread>

TEST (DeviceWriteLockOnWindows, ADevicePathIsLockedByAGlobalObjectNamedAfterIt)
{
    // A Windows device path holds backslashes, which an object name may not after its namespace.
    const auto path = juce::String ("\\\\?\\hid#vid_3703&pid_0001#7&1a2b&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}");
    const auto name = DeviceWriteLock::lockObjectFor (path);
    EXPECT_EQ (name, "Global\\" + DeviceWriteLock::lockNameFor (path));
    EXPECT_FALSE (name.substring (7).containsChar ('\\')) << name;

    const DeviceWriteLock lock (path);
    ASSERT_EQ (lock.getResult(), DeviceWriteLock::Result::acquired) << lock.getProblem();
    EXPECT_EQ (DeviceWriteLock (path).getResult(), DeviceWriteLock::Result::busy);
}

TEST (DeviceWriteLockOnWindows, ALockTakenOnOneThreadIsReleasedOnAnother)
{
    // An update takes the lock on the message thread and may let it go elsewhere.
    auto lock = std::make_unique<DeviceWriteLock> ("sim:threads");
    ASSERT_TRUE (lock->isHeld()) << lock->getProblem();

    std::thread ([&lock] { lock.reset(); }).join();

    const DeviceWriteLock again ("sim:threads");
    EXPECT_EQ (again.getResult(), DeviceWriteLock::Result::acquired) << again.getProblem();
}
