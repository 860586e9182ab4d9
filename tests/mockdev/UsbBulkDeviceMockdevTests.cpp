// The kit's USB listing, bulk device and speed test over the real libusb, with devices
// emulated by umockdev.

#include "UsbKitTestbed.h"

#include "kit/usb/UsbBulkDevice.h"

#include <gmock/gmock.h>

#include <numeric>

using juce::uint8;
using testing::ElementsAre;
using testing::HasSubstr;

namespace
{
    constexpr auto any = UsbBulkDevice::anyLocation;
    constexpr auto none = UsbBulkDevice::noEndpoint;

    // Copies the list into a standard vector, so the gmock matchers can compare it in order.
    std::vector<uint8> endpointsOf (const UsbBulkDevice& device)
    {
        const auto& list = device.getEndpoints();
        return { list.begin(), list.end() };
    }
}

class UsbListingMockdev : public UsbKitTestbed {};

// Port 2 becomes address 3 and port 3 becomes address 4, which is what the texts below end in. The
// second device cannot be opened, so it shows what a listing knows from sysfs alone.
TEST_F (UsbListingMockdev, ListsEveryDeviceOrOnlyWatchedPairsWithTheirTexts)
{
    add (withEndpoints ({}, 2));                 // 0x1234 / 0x5678 at bus 1, address 3
    Device locked = withEndpoints ({}, 3);
    locked.vendorId = 0x0ABC;
    locked.productId = 0x0001;
    locked.openable = false;
    add (locked);

    const auto all = watcher().listDevices();
    ASSERT_EQ (all.size(), 2);

    // The order of the listing is not part of the test, so the two entries are told apart by
    // vendor id.
    const auto& open = all[0].vendorId == 0x1234 ? all.getReference (0) : all.getReference (1);
    const auto& closed = all[0].vendorId == 0x1234 ? all.getReference (1) : all.getReference (0);

    EXPECT_EQ (open.description, juce::String ("ProbeCorp - ProbeWidget - 0103"));
    EXPECT_EQ (open.idText, juce::String ("1234 5678 01 03"));
    EXPECT_EQ (open.serialNumber, juce::String ("SN123"));

    // The ids and the location are there without opening the device, but the texts need string
    // requests on an open node and stay empty.
    EXPECT_EQ (closed.idText, juce::String ("0ABC 0001 01 04"));
    EXPECT_TRUE (closed.description.isEmpty());
    EXPECT_TRUE (closed.manufacturer.isEmpty() && closed.product.isEmpty() && closed.serialNumber.isEmpty());

    // Once a pair is watched, the listing leaves out the other device, although it is still
    // plugged in.
    watcher().watchDevice (0x0ABC, 0x0001);
    const auto watched = watcher().listDevices();
    ASSERT_EQ (watched.size(), 1);
    EXPECT_EQ (watched[0].vendorId, 0x0ABC);
    EXPECT_EQ (watcher().getDeviceTable().size(), 1) << "the table keeps the last listing";
}

class UsbBulkDeviceMockdev : public UsbKitTestbed {};

// Each row opens a fresh object on the same emulated device, so no row depends on an earlier one.
TEST_F (UsbBulkDeviceMockdev, OpenMatchesIdsAndLocation)
{
    add (withEndpoints ({}, 2));                 // bus 1, address 3

    struct Case { juce::uint16 productId; uint8 bus, address; bool found; };
    const Case cases[] = {
        { 0x5678, any, any, true },
        { 0x5678, 1, 3, true },
        { 0x5678, 1, 4, false },
        { 0x5678, any, 3, false },               // only both at 0xFF mean "anywhere"
        { 0x5679, any, any, false },
    };

    for (const auto& c : cases)
    {
        UsbBulkDevice device (context());
        EXPECT_EQ (device.open (0x1234, c.productId, c.bus, c.address), c.found)
            << c.productId << " at " << (int) c.bus << "/" << (int) c.address;
        // Holds in both directions because this device can be opened: found gives a handle, not
        // found gives none.
        EXPECT_EQ (device.getHandle() != nullptr, c.found);

        if (c.found)
        {
            EXPECT_EQ (device.getDeviceDescriptor().idProduct, 0x5678);
        }
    }
}

// open reports that the device was found, not that it can be used. Callers have to look at
// getHandle as well, and selectInterface refuses without one.
TEST_F (UsbBulkDeviceMockdev, DeviceFoundButNotOpenableHasNoHandle)
{
    Device d = withEndpoints ({});
    d.openable = false;
    add (d);

    UsbBulkDevice device (context());
    EXPECT_TRUE (device.open (0x1234, 0x5678, any, any));
    EXPECT_EQ (device.getHandle(), nullptr);
    EXPECT_FALSE (device.selectInterface (0, 0, 0));
}

TEST_F (UsbBulkDeviceMockdev, SelectInterfaceTakesTheSettingsEndpoints)
{
    // Bulk IN, bulk OUT and interrupt IN. The first IN and the first OUT endpoint become the
    // defaults, so 0x83 is in the list but is not chosen by itself.
    add (withEndpoints ({ { 0x81, 0x02, 512, 0 }, { 0x02, 0x02, 512, 0 }, { 0x83, 0x03, 64, 1 } }, 1));
    Device inOnly = withEndpoints ({ { 0x82, 0x02, 512, 0 } }, 2);
    inOnly.productId = 0x0002;
    add (inOnly);

    UsbBulkDevice device (context());
    ASSERT_TRUE (device.open (0x1234, 0x5678, any, any));
    // The device has only configuration index 0, yet index 1 is accepted. The empty log below
    // shows that no configuration request was sent.
    ASSERT_TRUE (device.selectInterface (1, 0, 0)) << "a single configuration is not selected, whatever the index";
    EXPECT_TRUE (devices[0]->configurationsSet().empty());
    EXPECT_THAT (devices[0]->interfacesClaimed(), ElementsAre (0));
    EXPECT_THAT (endpointsOf (device), ElementsAre (0x81, 0x02, 0x83));
    EXPECT_EQ (device.getInEndpoint(), 0x81);
    EXPECT_EQ (device.getOutEndpoint(), 0x02);
    EXPECT_EQ (device.getConfiguration().bConfigurationValue, 1);
    EXPECT_EQ (device.getConfiguration().bNumInterfaces, 1);

    // The direction bit decides which side is replaced: 0x83 becomes the IN endpoint and OUT stays
    // 0x02. The two rejected values after it leave both sides as they were.
    device.setEndpoint (0x83);
    EXPECT_EQ (device.getInEndpoint(), 0x83);
    device.setEndpoint (0x84);                   // not in the list
    device.setEndpoint (0x40);                   // neither in nor out
    EXPECT_EQ (device.getInEndpoint(), 0x83);
    EXPECT_EQ (device.getOutEndpoint(), 0x02);

    EXPECT_FALSE (device.selectInterface (0, 1, 0)) << "interface index equal to bNumInterfaces";
    EXPECT_EQ (device.getConfiguration().bLength, 0) << "a failed selection clears the configuration";
    EXPECT_FALSE (device.selectInterface (0, -1, 0));

    UsbBulkDevice other (context());
    ASSERT_TRUE (other.open (0x1234, 0x0002, any, any));
    ASSERT_TRUE (other.selectInterface (0, 0, 0));
    EXPECT_EQ (other.getInEndpoint(), 0x82);
    // Without an OUT endpoint in the setting, the getter gives the marker value and not an
    // address.
    EXPECT_EQ (other.getOutEndpoint(), none);
}

TEST_F (UsbBulkDeviceMockdev, ConfigurationsAndAlternateSettingsAreSetOnlyWhenThereIsAChoice)
{
    Device d = withEndpoints ({ { 0x81, 0x02, 512, 0 } });
    MockdevUsbDevice::AltSetting second;
    second.endpoints = { { 0x01, 0x02, 512, 0 }, { 0x86, 0x02, 512, 0 } };
    d.configurations[0].interfaces[0].altSettings.push_back (second);
    // Copied after the second setting was added, so both configurations have two settings and
    // there is a real choice at both levels.
    d.configurations.push_back (d.configurations[0]);
    auto& emulated = add (d);

    UsbBulkDevice device (context());
    ASSERT_TRUE (device.open (0x1234, 0x5678, any, any));

    // Index 1 selects the configuration with value 2, as values count from 1. The setting number
    // is passed on unchanged, hence the pair (0, 1), and the endpoints are those of `second`.
    ASSERT_TRUE (device.selectInterface (1, 0, 1));
    EXPECT_THAT (emulated.configurationsSet(), ElementsAre (2));
    EXPECT_THAT (emulated.altSettingsSet(), ElementsAre (std::make_pair (0, 1)));
    EXPECT_THAT (endpointsOf (device), ElementsAre (0x01, 0x86));
    EXPECT_EQ (device.getConfiguration().bConfigurationValue, 2);

    // Both calls use the first index past the end: 2 with two configurations, then 2 with two
    // alternate settings.
    EXPECT_FALSE (device.selectInterface (2, 0, 0)) << "configuration index out of range";
    EXPECT_FALSE (device.selectInterface (0, 0, 2)) << "alternate setting out of range";
    EXPECT_THAT (endpointsOf (device), ElementsAre (0x01, 0x86)) << "a failed selection keeps the endpoints";
}

TEST_F (UsbBulkDeviceMockdev, PrepareDefaultInterfaceDetachesABoundDriverAndClaims)
{
    Device d = withEndpoints ({});
    d.kernelDriverBound = true;
    auto& emulated = add (d);

    UsbBulkDevice device (context());
    ASSERT_TRUE (device.open (0x1234, 0x5678, any, any));
    // The driver has to be detached by this call, since the emulated device starts with one bound.
    // Interface 0 is claimed.
    EXPECT_TRUE (device.prepareDefaultInterface());
    EXPECT_FALSE (emulated.isKernelDriverBound());
    EXPECT_THAT (emulated.interfacesClaimed(), ElementsAre (0));
    EXPECT_TRUE (emulated.configurationsSet().empty()) << "configuration 1 was already active";
}

TEST_F (UsbBulkDeviceMockdev, WrittenBytesComeBackThroughTheInEndpoint)
{
    Device d = withEndpoints ({ { 0x81, 0x02, 512, 0 }, { 0x02, 0x02, 512, 0 } });
    d.echo = true;
    auto& emulated = add (d);

    UsbBulkDevice device (context());
    ASSERT_TRUE (device.open (0x1234, 0x5678, any, any));
    ASSERT_TRUE (device.selectInterface (0, 0, 0));

    std::vector<uint8> sent (300);
    // Counts up from 7 and wraps to 0 after 255, so the 300 bytes hold every value and a shifted
    // or cut answer would show.
    std::iota (sent.begin(), sent.end(), (uint8) 7);
    EXPECT_EQ (device.writeBulk (sent.data(), (int) sent.size(), 1000), 300);
    EXPECT_EQ (emulated.firstBulkOutBytes(), sent);

    std::vector<uint8> received (512, 0);
    // Asks for more than was echoed: the read ends after the 300 queued bytes and is not filled up
    // to 512.
    EXPECT_EQ (device.readBulk (received.data(), (int) received.size(), 1000), 300);
    received.resize (300);
    EXPECT_EQ (received, sent);

    device.close();
    EXPECT_LT (device.writeBulk (sent.data(), 10, 1000), 0) << "no transfer without a device";
}

TEST_F (UsbBulkDeviceMockdev, SpeedTestWritesAndReadsAQuarterGigabyte)
{
    Device d = withEndpoints ({ { 0x81, 0x02, 512, 0 }, { 0x02, 0x02, 512, 0 }, { 0x86, 0x02, 512, 0 } });
    // The speed test looks for this pair of ids; with the default ids it does nothing, as the last
    // test shows.
    d.vendorId = 0x9527;
    d.productId = 0x0084;
    auto& emulated = add (d);
    // Makes the first read return 100 bytes, which is about 0.0001 MB and prints as 0.00. Later
    // reads find the queue empty and get their full length.
    const MockdevUsbDevice::Bytes stillQueued (100, 0x11);
    emulated.queueIn (stillQueued);   // the first read comes back short

    testing::internal::CaptureStdout();
    watcher().runBulkSpeedTest();
    const auto output = testing::internal::GetCapturedStdout();

    // The full 268,435,456 bytes are checked through the counter, because only the first 64 KiB
    // are kept.
    EXPECT_EQ (emulated.bulkOutByteCount(), 256u * 1024 * 1024);
    const auto first = emulated.firstBulkOutBytes();
    // Ten digits and the zero after them: the string below is built from a plain pointer and needs
    // that zero to end.
    ASSERT_GE (first.size(), 11u);
    EXPECT_EQ (std::string ((const char*) first.data()), "1234567890");

    // The first progress line comes after 16 MB. Each line ends in a carriage return, so the next
    // one overwrites it on a terminal.
    EXPECT_THAT (output, testing::ContainsRegex ("^out speed [0-9]+\\.[0-9]{2} MB/s @ 16\\.00 MB\r"));
    // The last line for writing is followed directly by the first one for reading, so the two
    // phases do not mix.
    EXPECT_THAT (output, HasSubstr (" MB/s @ 256.00 MB\rin speed "));
    EXPECT_THAT (output, testing::ContainsRegex ("in speed [0-9]+\\.[0-9]{2} MB/s @ 0\\.00 MB\r"))
        << "the first read moved 100 bytes and is counted as such";
    EXPECT_THAT (output, testing::EndsWith (" MB/s @ 256.00 MB\r"));
}

TEST_F (UsbBulkDeviceMockdev, SpeedTestWithoutItsDevicePrintsNothing)
{
    // A device is present and has an OUT endpoint, but its ids are the default ones, so the speed
    // test must not pick it.
    add (withEndpoints ({ { 0x02, 0x02, 512, 0 } }));

    testing::internal::CaptureStdout();
    watcher().runBulkSpeedTest();
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "");
}
