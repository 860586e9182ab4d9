// Where the lock files live on Windows.

#include "device/DeviceWriteLock.h"

#include <gtest/gtest.h>

TEST (DeviceWriteLockOnWindows, TheFilesLieInTheUsersLocalApplicationData)
{
    const auto localAppData = juce::SystemStats::getEnvironmentVariable ("LOCALAPPDATA", {});
    ASSERT_TRUE (juce::File::isAbsolutePath (localAppData));

    EXPECT_EQ (DeviceWriteLock::lockFolder(), juce::File (localAppData).getChildFile ("device-updater\\locks"));

    // A Windows device path holds characters no file name may.
    const auto path = juce::String ("\\\\?\\hid#vid_3703&pid_0001#7&1a2b&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}");
    const DeviceWriteLock lock (path);
    EXPECT_EQ (lock.getResult(), DeviceWriteLock::Result::acquired);
    EXPECT_TRUE (DeviceWriteLock::lockFileFor (path).existsAsFile());
    EXPECT_EQ (DeviceWriteLock (path).getResult(), DeviceWriteLock::Result::busy);
}
