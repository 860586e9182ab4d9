#pragma once

#include "MockdevTestbed.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;
typedef struct _UMockdevIoctlData UMockdevIoctlData;

/**
    A USB device on a umockdev testbed that answers libusb through usbfs: its descriptors
    come from sysfs, its usbfs node answers control transfers (string descriptors, the
    Microsoft OS descriptors), configuration, interface and alternate-setting requests, a
    bound kernel driver that can be detached, and bulk transfers.

    Bulk OUT data is counted and its first bytes kept; bulk IN is answered from what was
    queued for it (by queueIn, or by OUT data when `echo` is on), else with the full length
    asked for, filled with 0xA5.

    Requests arrive on umockdev's thread; everything that reads what was received locks.
*/
class MockdevUsbDevice final
{
public:
    using Bytes = std::vector<std::uint8_t>;

    struct Endpoint
    {
        std::uint8_t address = 0x81;
        std::uint8_t attributes = 0x02;     ///< bulk
        std::uint16_t maxPacketSize = 512;
        std::uint8_t interval = 0;
    };

    struct AltSetting
    {
        std::uint8_t interfaceClass = 0xFF;
        std::uint8_t interfaceSubClass = 0;
        std::uint8_t interfaceProtocol = 0;
        std::uint8_t iInterface = 0;
        std::vector<Endpoint> endpoints;
        Bytes extra;                        ///< class descriptors after the interface descriptor
    };

    struct Interface
    {
        std::vector<AltSetting> altSettings { AltSetting() };
    };

    struct Configuration
    {
        std::uint8_t attributes = 0x80;
        std::uint8_t maxPower = 50;
        std::uint8_t iConfiguration = 0;
        std::vector<Interface> interfaces { Interface() };
    };

    struct Description
    {
        std::uint16_t vendorId = 0x1234;
        std::uint16_t productId = 0x5678;
        std::uint16_t bcdDevice = 0x0100;
        std::uint16_t bcdUSB = 0x0200;
        std::uint8_t deviceClass = 0;
        std::uint8_t maxPacketSize0 = 64;
        std::uint8_t iManufacturer = 1, iProduct = 2, iSerialNumber = 3;
        std::map<std::uint8_t, std::string> strings { { 1, "ProbeCorp" }, { 2, "ProbeWidget" }, { 3, "SN123" } };
        std::vector<Configuration> configurations { Configuration() };
        Bytes compatibleId;                 ///< answer to the vendor request 0x84, index 4; none when empty
        bool compatibleIdHeaderOnly = false; ///< answers only the 8-byte header request
        bool kernelDriverBound = false;
        bool echo = false;
        bool openable = true;               ///< false: listed, but its usbfs node cannot be opened
        int port = 1;                       ///< USB port on bus 1; the device address is port + 1
    };

    MockdevUsbDevice (MockdevTestbed&, const Description&);
    ~MockdevUsbDevice();

    /// Bytes the device gives to the next bulk IN transfers, before anything else.
    void queueIn (const Bytes&);

    std::uint64_t bulkOutByteCount() const;
    Bytes firstBulkOutBytes() const;        ///< the first 64 KiB written, at most
    std::vector<int> configurationsSet() const;
    std::vector<int> interfacesClaimed() const;
    std::vector<std::pair<int, int>> altSettingsSet() const;    ///< interface, setting
    bool isKernelDriverBound() const;

    std::string node() const;               ///< "/dev/bus/usb/001/DDD"
    std::string syspath() const;            ///< "/sys/devices/..."

    static Bytes descriptors (const Description&);   ///< device + every configuration descriptor

private:
    struct PendingUrb;

    static int handleIoctl (UMockdevIoctlBase*, UMockdevIoctlClient*, void* self);
    bool handle (UMockdevIoctlClient*);
    bool submit (UMockdevIoctlClient*, UMockdevIoctlData* arg);
    void reap (UMockdevIoctlClient*, UMockdevIoctlData* arg);
    void answerControl (PendingUrb&, const std::uint8_t* setup, std::uint8_t* data, int dataLength);
    void answerBulk (PendingUrb&, std::uint8_t endpoint, std::uint8_t* data, int length);

    MockdevTestbed& testbed;
    const Description description;
    UMockdevIoctlBase* handler = nullptr;

    mutable std::mutex mutex;
    std::vector<PendingUrb*> pending;
    Bytes inQueue;
    std::uint64_t outCount = 0;
    Bytes outStart;
    std::vector<int> configurations;
    std::vector<int> claimed;
    std::vector<std::pair<int, int>> altSettings;
    bool driverBound = false;

    MockdevUsbDevice (const MockdevUsbDevice&) = delete;
    MockdevUsbDevice& operator= (const MockdevUsbDevice&) = delete;
};
