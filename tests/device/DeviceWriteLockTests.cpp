// One writer per device: the lock an update holds, the names locks are made from, and the
// version request that keeps out of a device another update is writing.

#include "device/DeviceWriteLock.h"
#include "device/HidDevice.h"
#include "update/ImageFiles.h"
#include "update/Sha256.h"

#include <HidSim.h>

#include <gtest/gtest.h>

TEST (DeviceWriteLock, OneWriterPerDeviceUntilItLetsGo)
{
    auto first = std::make_unique<DeviceWriteLock> ("sim:writer-3");
    ASSERT_EQ (first->getResult(), DeviceWriteLock::Result::acquired) << first->getProblem();
    EXPECT_TRUE (first->getProblem().isEmpty());

    // A second object conflicts like another program's would, even in the same process.
    const DeviceWriteLock second ("sim:writer-3");
    EXPECT_EQ (second.getResult(), DeviceWriteLock::Result::busy);
    EXPECT_TRUE (second.getProblem().isEmpty());
    EXPECT_EQ (DeviceWriteLock ("sim:writer-4").getResult(), DeviceWriteLock::Result::acquired) << "another device is free";

    first.reset();
    EXPECT_EQ (DeviceWriteLock ("sim:writer-3").getResult(), DeviceWriteLock::Result::acquired) << "released with its holder";
}

TEST (DeviceWriteLock, EveryPathHasANameOfItsOwn)
{
    // Paths that a plain "replace what is not allowed" or a hex code of varying width would fold
    // together, paths that try to leave a folder, and a path that spells the hashed form.
    const juce::StringArray paths {
        "/dev/hidraw3", "a/b", "a_b", "a_2fb", "a b", "../../etc/x", "..", ".", "sim:0001",
        juce::String::charToString (0x10) + "0", juce::String::charToString (0x100),
        juce::String::charToString (0x1F600), "_sha256-" + juce::String::repeatedString ("a", 64),
        "\\\\?\\hid#vid_3703&pid_0001#7&1a2b&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}",
        juce::String::fromUTF8 ("\xe8\xae\xbe\xe5\xa4\x87"),
        juce::String::repeatedString ("long/", 60) + "a", juce::String::repeatedString ("long/", 60) + "b",
    };
    juce::StringArray names;

    for (auto& path : paths)
    {
        const auto name = DeviceWriteLock::lockNameFor (path);
        SCOPED_TRACE (path);
        EXPECT_TRUE (name.startsWith ("device-updater-")) << name;
        EXPECT_TRUE (name.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._")) << name;
        EXPECT_LE (name.length(), DeviceWriteLock::maxNameLength) << name;
        names.addIfNotAlreadyThere (name);
    }

    EXPECT_EQ (names.size(), paths.size()) << names.joinIntoString (" ");

    struct Case { juce::String path; const char* name; };
    const Case cases[] {
        { "/dev/hidraw3",                             "device-updater-_00002fdev_00002fhidraw3" },
        { juce::String::charToString (0x10) + "0",    "device-updater-_0000100" },
        { juce::String::charToString (0x100),         "device-updater-_000100" },
        { juce::String::charToString (0x1F600),       "device-updater-_01f600" },
        { "sim:A-1.b",                                "device-updater-sim_00003aA-1.b" },
    };

    for (auto& c : cases)
        EXPECT_EQ (DeviceWriteLock::lockNameFor (c.path), c.name) << c.path;

    const auto longPath = juce::String::repeatedString ("long/", 60) + "a";
    const auto utf8 = longPath.toUTF8();
    EXPECT_EQ (DeviceWriteLock::lockNameFor (longPath),
               "device-updater-_sha256-" + Sha256::of (utf8.getAddress(), utf8.sizeInBytes() - 1));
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
