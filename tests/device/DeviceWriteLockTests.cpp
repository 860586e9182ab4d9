// One writer per device: the advisory lock an update holds, and the version request that
// keeps out of a device another update is writing.

#include "device/DeviceWriteLock.h"
#include "device/HidDevice.h"
#include "update/ImageFiles.h"

#include <HidSim.h>

#include <gtest/gtest.h>

TEST (DeviceWriteLock, OneWriterPerDeviceUntilItLetsGo)
{
    auto first = std::make_unique<DeviceWriteLock> ("/dev/hidraw3");
    ASSERT_EQ (first->getResult(), DeviceWriteLock::Result::acquired);

    // A second open of the lock file conflicts like another program's would.
    EXPECT_EQ (DeviceWriteLock ("/dev/hidraw3").getResult(), DeviceWriteLock::Result::busy);
    EXPECT_EQ (DeviceWriteLock ("/dev/hidraw4").getResult(), DeviceWriteLock::Result::acquired) << "another device is free";

    first.reset();
    EXPECT_EQ (DeviceWriteLock ("/dev/hidraw3").getResult(), DeviceWriteLock::Result::acquired) << "released with its holder";
}

TEST (DeviceWriteLock, EveryPathHasAFileOfItsOwnInsideTheLockFolder)
{
    // Paths that a plain "replace what is not allowed" would fold together, and paths that
    // try to leave the folder.
    const juce::StringArray paths { "/dev/hidraw3", "a/b", "a_b", "a_2fb", "a b", "../../etc/x", "..", "sim:0001",
                                    juce::String::fromUTF8 ("\xe8\xae\xbe\xe5\xa4\x87") };
    juce::StringArray names;

    for (auto& path : paths)
    {
        const auto file = DeviceWriteLock::lockFileFor (path);
        SCOPED_TRACE (path);
        EXPECT_EQ (file.getParentDirectory(), DeviceWriteLock::lockFolder());
        EXPECT_TRUE (file.getFileName().endsWith (".lock"));
        EXPECT_FALSE (file.getFileName().containsAnyOf ("/ "));
        names.addIfNotAlreadyThere (file.getFileName());
    }

    EXPECT_EQ (names.size(), paths.size()) << names.joinIntoString (" ");
    EXPECT_EQ (DeviceWriteLock::lockFileFor ("/dev/hidraw3").getFileName(), "_2fdev_2fhidraw3.lock");
}

TEST (DeviceWriteLock, TheVersionRequestStaysOutOfADeviceBeingWritten)
{
    hidsim::reset();
    hidsim::DeviceConfig device;
    device.path = "sim:locked";
    device.vendorId = 0x9527;
    device.productId = 0xC157;
    device.versionText = "1.2.3";
    hidsim::addDevice (device);
    const HidDevice hidLayer;

    {
        const DeviceWriteLock update ("sim:locked");
        ASSERT_TRUE (update.isHeld());
        EXPECT_EQ (HidDevice::queryVersionAt ("sim:locked"), "");
        EXPECT_TRUE (hidsim::state ("sim:locked").reports.empty()) << "a report reached a device that an update holds";
    }

    EXPECT_EQ (HidDevice::queryVersionAt ("sim:locked"), "1.2.3");
    EXPECT_EQ (hidsim::state ("sim:locked").reports.size(), 1u);
    hidsim::reset();
}
