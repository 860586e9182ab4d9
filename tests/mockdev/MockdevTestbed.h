#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;

/**
    A umockdev testbed for one test: emulated USB HID devices that the real hidapi-hidraw,
    libusb and libudev of this process see in place of the machine's own.

    The test process must run with libumockdev-preload in LD_PRELOAD (CTest sets it). When it
    does not, the constructor records a test failure, isMocked() is false and nothing is added.
    Everything added is removed again when the testbed is destroyed.
*/
class MockdevTestbed final
{
public:
    /// Upper-case hex: vendor page 0xFF00, usage 1, one 64-byte input and one 64-byte output
    /// report, no report ids - the device in its update mode.
    static const char* const updateModeReportDescriptor;

    /// One hidraw node with its hid device, USB interface and (first time on a port) USB device,
    /// which sits on bus 1 at root port `port`: the kernel's name for it is "1-<port>".
    struct HidrawDevice
    {
        std::uint16_t vendorId = 0x1234;
        std::uint16_t productId = 0xABCD;
        std::uint16_t releaseNumber = 0x0100;
        int interfaceNumber = 0;
        std::optional<std::string> manufacturer = std::string ("ProbeCorp"); ///< nullopt: no sysfs attribute
        std::optional<std::string> product = std::string ("ProbeWidget");    ///< nullopt: no sysfs attribute
        std::string serial = "SN-0001";
        std::string reportDescriptorHex = updateModeReportDescriptor;
        /// USB port (1..); nodes on the same port are interfaces of one composite device, whose
        /// ids and texts the first of them gives. 0: a port of its own.
        int port = 0;
    };

    /// What addHidraw made.
    struct AddedHidraw
    {
        std::string node;            ///< "/dev/hidrawN" (what hidapi reports as the path)
        std::string hidrawSyspath;   ///< "/sys/devices/.../hidraw/hidrawN"
        std::string usbDeviceSyspath;
        int port = 0;
    };

    MockdevTestbed();
    ~MockdevTestbed();

    bool isMocked() const noexcept { return mocked; }
    UMockdevTestbed* get() const noexcept { return testbed; }

    /// Adds a hidraw device that answers HIDIOCGRDESCSIZE, so hid_open_path opens it.
    /// Returns an empty node when it could not be added (and records a test failure).
    AddedHidraw addHidraw (const HidrawDevice&);

    /// Adds devices in umockdev's record format; false (with a test failure) on error.
    bool addFromString (const std::string& records);

    /// The device side of a device node: read what the program wrote, write what it should
    /// read. Owned by the testbed; -1 when unknown.
    int deviceFd (const std::string& node) const;

    /// Reads what the program wrote to a node from its device side (deviceFd) until `size`
    /// bytes came or `limit` passed. The node is a byte stream: cut reports by their known size
    /// afterwards. While the program has the node closed, the device side reports a hang-up,
    /// which only means "not yet".
    static std::vector<std::uint8_t> collectWritten (int deviceFd, std::size_t size, std::chrono::seconds limit);

    /// Sends "remove" uevents for the device and everything this testbed added below it
    /// (deepest first), then removes them from /sys and /dev.
    void removeDevice (const std::string& syspath);

private:
    UMockdevTestbed* testbed = nullptr;
    bool mocked = false;
    int nextHidraw = 0;
    int nextPort = 1;
    std::vector<int> usedPorts;
    std::vector<std::string> added; ///< syspaths in the order they were added

    MockdevTestbed (const MockdevTestbed&) = delete;
    MockdevTestbed& operator= (const MockdevTestbed&) = delete;
};
