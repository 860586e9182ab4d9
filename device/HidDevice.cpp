#include "device/HidDevice.h"

#include "device/DeviceClaim.h"
#include "device/DeviceText.h"
#include "device/HidApiLock.h"
#include "device/UsbPort.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace
{
    constexpr int versionTimeoutMs = 500;
    constexpr int answerTimeoutMs = 500;
    constexpr size_t requestBufferSize = 16 * 1024;

    using OutputReport = std::array<juce::uint8, HidDevice::outputReportSize>;

    /// A text of the enumeration record; a record without it has an empty one.
    juce::String textOf (const wchar_t* text)
    {
        return textFromDevice (text);
    }

    bool textsMatch (const hid_device_info& record, const juce::String& manufacturer, const juce::String& product)
    {
        return textOf (record.manufacturer_string) == manufacturer
            && textOf (record.product_string) == product;
    }

    /// The 16-byte command header: tag, data length and index (little-endian), eight zeros.
    std::array<juce::uint8, HidDevice::commandHeaderSize> makeHeader (const char* tag, int dataLength, int index)
    {
        std::array<juce::uint8, HidDevice::commandHeaderSize> h {};
        std::memcpy (h.data(), tag, 4);
        h[4] = (juce::uint8) (dataLength & 0xff);
        h[5] = (juce::uint8) ((dataLength >> 8) & 0xff);
        h[6] = (juce::uint8) (index & 0xff);
        h[7] = (juce::uint8) ((index >> 8) & 0xff);
        return h;
    }

    int headerLength (const juce::uint8* header)
    {
        return header[4] | (header[5] << 8);
    }

    void putCount24 (juce::uint8* dest, int value)
    {
        dest[0] = (juce::uint8) ((value >> 16) & 0xff);
        dest[1] = (juce::uint8) ((value >> 8) & 0xff);
        dest[2] = (juce::uint8) (value & 0xff);
    }
}

//==============================================================================
HidDeviceDescription HidDevice::describe (const hid_device_info& record)
{
    HidDeviceDescription d;
    d.vendorId = record.vendor_id;
    d.productId = record.product_id;
    d.releaseNumber = record.release_number;
    d.usagePage = record.usage_page;
    d.usage = record.usage;
    d.interfaceNumber = record.interface_number;
    d.manufacturer = textOf (record.manufacturer_string);
    d.product = textOf (record.product_string);
    d.serial = textOf (record.serial_number);
    d.path = pathFromDevice (record.path);
    d.port = usbPortOf (d.path);
    return d;
}

//==============================================================================
namespace
{
    /// HidDevice objects alive; guarded by hidApiLock().
    int hidLayerUsers = 0;
}

HidDevice::HidDevice()
{
    const std::lock_guard<std::mutex> lock (hidApiLock());

    if (hidLayerUsers++ == 0)
        hid_init();
}

HidDevice::~HidDevice()
{
    closeDevice();
    freeCachedEnumeration();
    clearSelectedDevice();

    const std::lock_guard<std::mutex> lock (hidApiLock());

    if (--hidLayerUsers == 0)
        hid_exit();

    deviceTable.clear();
}

void HidDevice::freeCachedEnumeration()
{
    if (cachedEnumeration != nullptr)
        hid_free_enumeration (cachedEnumeration);

    cachedEnumeration = nullptr;
}

//==============================================================================
const HidDevice::DeviceTable& HidDevice::findDevices (juce::uint16 vendorId, juce::uint16 productId,
                                                      const juce::String& manufacturer,
                                                      const juce::String& product)
{
    auto* records = enumerateHid (0, 0);
    deviceTable.clear();

    for (auto* r = records; r != nullptr; r = r->next)
    {
        if (vendorId != 0 && vendorId != r->vendor_id)      continue;
        if (productId != 0 && productId != r->product_id)   continue;
        if (manufacturer.isNotEmpty() && manufacturer != textOf (r->manufacturer_string))  continue;
        if (product.isNotEmpty() && product != textOf (r->product_string))                 continue;

        auto description = describe (*r);
        deviceTable.set (description.path, description);
    }

    if (records != nullptr)
        hid_free_enumeration (records);

    return deviceTable;
}

juce::String HidDevice::queryVersion (const juce::String& path)
{
    closeDevice();
    return versionAnswerOf (openHidPath (path));
}

juce::String HidDevice::queryVersion (juce::uint16 vendorId, juce::uint16 productId)
{
    closeDevice();
    return versionAnswerOf (openHidIds (vendorId, productId));
}

juce::String HidDevice::queryVersionAt (const juce::String& path)
{
    // The request is a report too: never in the middle of an update's transfer, and no
    // update starts while the answer is awaited.
    const DeviceClaim claim (path, DeviceClaim::Purpose::query);

    if (! claim.isHeld())
        return {};

    return versionAnswerOf (openHidPath (path));
}

juce::String HidDevice::versionAnswerOf (hid_device* device)
{
    juce::String version;

    if (device == nullptr)
        return version;

    hid_set_nonblocking (device, 1);

    // One buffer for request and answer; its last byte is never read into, so the text
    // always ends inside it.
    OutputReport buffer {};
    buffer[1] = 'V';

    hid_write (device, buffer.data(), buffer.size());
    const auto received = hid_read_timeout (device, buffer.data(), (size_t) inputReportSize, versionTimeoutMs);

    if (received > 0)
    {
        const auto end = std::min (received, inputReportSize);

        for (int i = 3; i < end && buffer[(size_t) i] != 0; ++i)
            version << juce::String::charToString ((juce::juce_wchar) buffer[(size_t) i]);
    }

    hid_close (device);
    return version;
}

//==============================================================================
hid_device_info* HidDevice::refreshDeviceList()
{
    freeCachedEnumeration();
    cachedEnumeration = enumerateHid (0, 0);
    return cachedEnumeration;
}

hid_device_info* HidDevice::getCachedDevice (int index) const
{
    if (index < 0)
        return nullptr;

    auto* r = cachedEnumeration;

    for (int i = 0; r != nullptr && i < index; ++i)
        r = r->next;

    return r;
}

juce::StringArray HidDevice::describeAllDevices()
{
    juce::StringArray lines;

    for (auto* r = refreshDeviceList(); r != nullptr; r = r->next)
        lines.add (juce::String::toHexString (r->vendor_id).paddedLeft ('0', 4) + ":"
                 + juce::String::toHexString (r->product_id).paddedLeft ('0', 4) + " "
                 + textOf (r->manufacturer_string) + " " + textOf (r->product_string));

    return lines;
}

juce::StringArray HidDevice::findDevicePaths (juce::uint16 vendorId, juce::uint16 productId,
                                              const juce::String& manufacturer,
                                              const juce::String& product)
{
    juce::StringArray paths;
    const auto compareTexts = manufacturer.isNotEmpty() && product.isNotEmpty();

    for (auto* r = refreshDeviceList(); r != nullptr; r = r->next)
        if (r->vendor_id == vendorId && r->product_id == productId
             && (! compareTexts || textsMatch (*r, manufacturer, product)))
            paths.add (juce::String (r->path != nullptr ? r->path : ""));

    return paths;
}

int HidDevice::lookupDevice (juce::uint16 vendorId, juce::uint16 productId,
                             const juce::String& manufacturer, const juce::String& product,
                             juce::String* outManufacturer, juce::String* outProduct)
{
    auto* records = enumerateHid (vendorId, productId);

    if (records == nullptr)
        return 0;

    const hid_device_info* found = nullptr;

    if (manufacturer.isEmpty() || product.isEmpty())
        found = records;
    else
        for (auto* r = records; r != nullptr && found == nullptr; r = r->next)
            if (textsMatch (*r, manufacturer, product))
                found = r;

    if (found != nullptr)
    {
        if (outManufacturer != nullptr)  *outManufacturer = textOf (found->manufacturer_string);
        if (outProduct != nullptr)       *outProduct = textOf (found->product_string);
    }

    hid_free_enumeration (records);
    return found != nullptr ? 1 : 2;
}

int HidDevice::isDevicePresent (juce::uint16 vendorId, juce::uint16 productId,
                                const juce::String& manufacturer, const juce::String& product)
{
    const auto result = lookupDevice (vendorId, productId, manufacturer, product);
    return result == 2 ? -1 : result;
}

//==============================================================================
bool HidDevice::openPath (const juce::String& path)
{
    closeDevice();
    handle = openHidPath (path);

    if (handle == nullptr)
        return false;

    hid_set_nonblocking (handle, 1);
    return true;
}

bool HidDevice::openIds (juce::uint16 vendorId, juce::uint16 productId)
{
    closeDevice();
    handle = openHidIds (vendorId, productId);

    if (handle == nullptr)
        return false;

    hid_set_nonblocking (handle, 1);
    return true;
}

void HidDevice::closeDevice()
{
    if (handle != nullptr)
        hid_close (handle);

    handle = nullptr;
}

bool HidDevice::connectFirst (juce::uint16 vendorId, juce::uint16 productId)
{
    auto* records = enumerateHid (vendorId, productId);

    if (records == nullptr)
    {
        closeDevice();
        return false;
    }

    auto connected = false;

    if (handle == nullptr)
    {
        handle = openHidIds (vendorId, productId);

        if (handle != nullptr)
        {
            hid_set_nonblocking (handle, 0);
            setSelectedDevice (*records);
            connected = true;
        }
    }

    hid_free_enumeration (records);
    return connected;
}

void HidDevice::setSelectedDevice (const hid_device_info& record)
{
    selectedDevice = describe (record);
}

void HidDevice::clearSelectedDevice()
{
    selectedDevice.reset();
}

//==============================================================================
int HidDevice::sendFeatureReport (const juce::uint8* data, size_t length)
{
    return handle != nullptr ? hid_send_feature_report (handle, data, length) : -1;
}

int HidDevice::getFeatureReport (juce::uint8* data, size_t length)
{
    return handle != nullptr ? hid_get_feature_report (handle, data, length) : -1;
}

int HidDevice::readReport (juce::uint8* data, size_t length)
{
    return readReport (data, length, answerTimeoutMs);
}

int HidDevice::readReport (juce::uint8* data, size_t length, int timeoutMs)
{
    return handle != nullptr ? hid_read_timeout (handle, data, length, timeoutMs) : -1;
}

int HidDevice::writeReport (const juce::uint8* data, size_t length)
{
    return handle != nullptr ? hid_write (handle, data, length) : -1;
}

//==============================================================================
int HidDevice::getStatus()
{
    if (handle == nullptr)
        return -1;

    OutputReport request {};
    request[1] = 'G';
    request[2] = 'C';
    writeReport (request.data(), request.size());

    OutputReport answer {};
    const auto received = readReport (answer.data(), (size_t) inputReportSize, -1);

    if (received < 0)
        return received;

    return (answer[8] != 0 ? 1 : 0) | (answer[9] != 0 ? 2 : 0);
}

bool HidDevice::selectPreset (int index)
{
    OutputReport request {};
    request[1] = 'C';
    const auto header = makeHeader ("SPRE", 0, index);
    std::copy (header.begin(), header.end(), request.begin() + 9);
    writeReport (request.data(), request.size());

    OutputReport answer {};
    readReport (answer.data(), (size_t) inputReportSize);
    return true;
}

int HidDevice::setName (const char* text, int length)
{
    length = text != nullptr ? juce::jlimit (0, nameSize, length) : 0;

    std::array<juce::uint8, commandHeaderSize + nameSize> block {};
    const auto header = makeHeader ("NAME", length, 0);
    std::copy (header.begin(), header.end(), block.begin());

    if (length > 0)
        std::memcpy (block.data() + commandHeaderSize, text, (size_t) length);

    return sendData (block.data(), (int) block.size());
}

int HidDevice::getName (juce::uint8* out)
{
    std::memset (out, 0, (size_t) nameSize);

    std::vector<juce::uint8> answer (requestBufferSize, 0);
    const auto header = makeHeader ("NAME", 0, 0);
    const auto received = requestData (header.data(), answer.data(), answer.size());

    const auto length = std::min (headerLength (answer.data()), received - commandHeaderSize);

    if (length > 0 && length < nameSize)
        std::memcpy (out, answer.data() + commandHeaderSize, (size_t) length);

    return 0;
}

bool HidDevice::setPreset (const juce::uint8* data, int length, int index)
{
    std::array<juce::uint8, commandHeaderSize + presetDataSize> block {};
    const auto header = makeHeader ("PRES", index == -1 ? presetDataSize : 40, index & 0xffff);
    std::copy (header.begin(), header.end(), block.begin());

    length = data != nullptr ? juce::jlimit (0, presetDataSize, length) : 0;

    if (length > 0)
        std::memcpy (block.data() + commandHeaderSize, data, (size_t) length);

    sendData (block.data(), (int) block.size());
    return false;
}

juce::MemoryBlock HidDevice::getPreset (int index)
{
    const auto header = makeHeader ("PRES", 0, index);

    juce::MemoryBlock record ((size_t) (commandHeaderSize + presetDataSize), true);
    record.copyFrom (header.data(), 0, header.size());

    std::vector<juce::uint8> answer (requestBufferSize, 0);
    const auto received = requestData (header.data(), answer.data(), answer.size());

    if (received > commandHeaderSize)
    {
        record.copyFrom (answer.data(), 0, (size_t) commandHeaderSize);
        const auto length = juce::jmin (headerLength (answer.data()), presetDataSize, received - commandHeaderSize);
        record.copyFrom (answer.data() + commandHeaderSize, commandHeaderSize, (size_t) length);
    }

    return record;
}

int HidDevice::setValues (const juce::uint8* values)
{
    std::array<juce::uint8, commandHeaderSize + valuesSize> block {};
    const auto header = makeHeader ("VALU", valuesSize, 0);
    std::copy (header.begin(), header.end(), block.begin());

    if (values != nullptr)
        std::memcpy (block.data() + commandHeaderSize, values, (size_t) valuesSize);

    return sendData (block.data(), (int) block.size());
}

juce::MemoryBlock HidDevice::getValues()
{
    std::vector<juce::uint8> answer (requestBufferSize, 0);
    const auto header = makeHeader ("VALU", 0, 0);
    requestData (header.data(), answer.data(), answer.size());

    return juce::MemoryBlock (answer.data() + commandHeaderSize, (size_t) valuesSize);
}

//==============================================================================
int HidDevice::sendData (const juce::uint8* block, int totalLength)
{
    totalLength = block != nullptr ? juce::jmax (0, totalLength) : 0;

    // An empty block still goes out as one (empty) first packet.
    const auto count = juce::jmax (1, (totalLength + packetDataSize - 1) / packetDataSize);

    for (int k = 0; k < count; ++k)
    {
        const auto offset = k * packetDataSize;
        const auto isFirst = k == 0;
        const auto isLast = count > 1 && k == count - 1;

        OutputReport packet {};
        packet[1] = 'S';
        packet[2] = 'D';
        packet[3] = isFirst ? 'f' : (isLast ? 'l' : 'm');
        putCount24 (packet.data() + 5, isFirst ? count : k);

        const auto remainder = totalLength % packetDataSize;
        packet[8] = (juce::uint8) (isLast && remainder != 0 ? remainder : packetDataSize);

        const auto available = juce::jlimit (0, packetDataSize, totalLength - offset);

        if (available > 0)
            std::memcpy (packet.data() + 9, block + offset, (size_t) available);

        writeReport (packet.data(), packet.size());

        OutputReport answer {};
        readReport (answer.data(), (size_t) inputReportSize);
    }

    return 0;
}

int HidDevice::requestData (const juce::uint8* header, juce::uint8* out, size_t outSize)
{
    OutputReport request {};
    request[1] = 'G';
    request[2] = 'D';

    if (header != nullptr)
        std::memcpy (request.data() + 9, header, (size_t) commandHeaderSize);

    writeReport (request.data(), request.size());

    if (out == nullptr)
        outSize = 0;

    // Answer packets: bytes 4..6 the packet count (big-endian), byte 7 the data length,
    // bytes 8.. the data.
    constexpr int dataOffset = 8;
    int total = 0;
    int count = 1;

    for (int k = 0; k < count; ++k)
    {
        const auto offset = (size_t) k * (size_t) packetDataSize;

        if (offset >= outSize)
            break;

        OutputReport packet {};
        const auto received = readReport (packet.data(), (size_t) inputReportSize);

        if (k == 0)
            count = (packet[4] << 16) | (packet[5] << 8) | packet[6];

        if (received <= dataOffset)
            break;

        const auto length = juce::jmin ((int) packet[7], packetDataSize, received - dataOffset);
        const auto copied = std::min ((size_t) length, outSize - offset);
        std::memcpy (out + offset, packet.data() + dataOffset, copied);
        total += (int) copied;
    }

    return total;
}
