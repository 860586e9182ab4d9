/*
 * Talks to a HID device through hidapi: it finds devices by ids and descriptor texts, holds one
 * open handle and exchanges fixed-size reports over it. The name, preset and value commands build
 * a header; sendData cuts header and data into packets, while requestData sends a header alone and
 * gathers the answer's packets. Both go through writeReport and readReport, which give -1 while no
 * device is open, so a device must be opened first. The channel owns the handle and the cached
 * device list.
 */
#include "device/HidCommandChannel.h"

#include "device/DeviceText.h"
#include "device/HidApiLock.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace
{
    constexpr int answerTimeoutMs = 500;
    // Room for one gathered answer, header included; requestData copies nothing beyond it.
    constexpr size_t requestBufferSize = 16 * 1024;

    using OutputReport = std::array<juce::uint8, HidCommandChannel::outputReportSize>;

    // Both texts must be equal, case included. A null descriptor text compares as empty.
    bool textsMatch (const hid_device_info& record, const juce::String& manufacturer, const juce::String& product)
    {
        return textFromDevice (record.manufacturer_string) == manufacturer
            && textFromDevice (record.product_string) == product;
    }

    /// The 16-byte command header: tag, data length and index (little-endian), eight zeros.
    std::array<juce::uint8, HidCommandChannel::commandHeaderSize> makeHeader (const char* tag, int dataLength, int index)
    {
        // The tag needs at least four characters; its terminating 0 is not copied. A data length
        // of 300 (0x012c) becomes 0x2c, 0x01, and only the low 16 bits of length and index go out.
        std::array<juce::uint8, HidCommandChannel::commandHeaderSize> h {};
        std::memcpy (h.data(), tag, 4);
        h[4] = (juce::uint8) (dataLength & 0xff);
        h[5] = (juce::uint8) ((dataLength >> 8) & 0xff);
        h[6] = (juce::uint8) (index & 0xff);
        h[7] = (juce::uint8) ((index >> 8) & 0xff);
        return h;
    }

    // Reads back the length that makeHeader lays out: 0x2c, 0x01 gives 300. The result is never
    // negative, and is 0 for a zeroed buffer that no answer has filled.
    int headerLength (const juce::uint8* header)
    {
        return header[4] | (header[5] << 8);
    }

    // Big-endian, unlike the header's fields: 258 becomes 0, 1, 2.
    void putCount24 (juce::uint8* dest, int value)
    {
        dest[0] = (juce::uint8) ((value >> 16) & 0xff);
        dest[1] = (juce::uint8) ((value >> 8) & 0xff);
        dest[2] = (juce::uint8) (value & 0xff);
    }
}

//==============================================================================
HidCommandChannel::~HidCommandChannel()
{
    closeDevice();
    freeCachedEnumeration();
    clearSelectedDevice();
}

void HidCommandChannel::freeCachedEnumeration()
{
    if (cachedEnumeration != nullptr)
        hid_free_enumeration (cachedEnumeration);

    cachedEnumeration = nullptr;
}

//==============================================================================
hid_device_info* HidCommandChannel::refreshDeviceList()
{
    // The old list goes first, so records handed out from it must not be used after this call. Ids
    // 0 and 0 match every device.
    freeCachedEnumeration();
    cachedEnumeration = enumerateHid (0, 0);
    return cachedEnumeration;
}

// Walks the list as the last refresh left it, without listing anew. Null for a negative index, one
// past the end, or when no list is cached. The record still belongs to the channel.
hid_device_info* HidCommandChannel::getCachedDevice (int index) const
{
    if (index < 0)
        return nullptr;

    auto* r = cachedEnumeration;

    for (int i = 0; r != nullptr && i < index; ++i)
        r = r->next;

    return r;
}

juce::StringArray HidCommandChannel::describeAllDevices()
{
    juce::StringArray lines;

    for (auto* r = refreshDeviceList(); r != nullptr; r = r->next)
        lines.add (juce::String::toHexString (r->vendor_id).paddedLeft ('0', 4) + ":"
                 + juce::String::toHexString (r->product_id).paddedLeft ('0', 4) + " "
                 + textFromDevice (r->manufacturer_string) + " " + textFromDevice (r->product_string));

    return lines;
}

juce::StringArray HidCommandChannel::findDevicePaths (juce::uint16 vendorId, juce::uint16 productId,
                                              const juce::String& manufacturer,
                                              const juce::String& product)
{
    juce::StringArray paths;
    // The texts narrow the search only when both are given; if either is empty, the ids alone
    // decide.
    const auto compareTexts = manufacturer.isNotEmpty() && product.isNotEmpty();

    for (auto* r = refreshDeviceList(); r != nullptr; r = r->next)
        if (r->vendor_id == vendorId && r->product_id == productId
             && (! compareTexts || textsMatch (*r, manufacturer, product)))
            paths.add (juce::String (r->path != nullptr ? r->path : ""));

    return paths;
}

// Gives 0 when no device has the ids, 1 when one fits, and 2 when the ids are there but the texts
// differ. It works on a list of its own, so cached records stay valid. The out texts are written
// only when the result is 1.
int HidCommandChannel::lookupDevice (juce::uint16 vendorId, juce::uint16 productId,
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
        // Copied before the list is freed, because found points into it.
        if (outManufacturer != nullptr)  *outManufacturer = textFromDevice (found->manufacturer_string);
        if (outProduct != nullptr)       *outProduct = textFromDevice (found->product_string);
    }

    hid_free_enumeration (records);
    return found != nullptr ? 1 : 2;
}

int HidCommandChannel::isDevicePresent (juce::uint16 vendorId, juce::uint16 productId,
                                const juce::String& manufacturer, const juce::String& product)
{
    const auto result = lookupDevice (vendorId, productId, manufacturer, product);
    // Devices with the right ids but other texts give -1, so a caller must not take any non-zero
    // result as present.
    return result == 2 ? -1 : result;
}

//==============================================================================
bool HidCommandChannel::openPath (const juce::String& path)
{
    // The old handle is closed even if the new open then fails, which leaves the channel without a
    // device.
    closeDevice();
    handle = openHidPath (path);

    if (handle == nullptr)
        return false;

    hid_set_nonblocking (handle, 1);
    return true;
}

bool HidCommandChannel::openIds (juce::uint16 vendorId, juce::uint16 productId)
{
    closeDevice();
    handle = openHidIds (vendorId, productId);

    if (handle == nullptr)
        return false;

    hid_set_nonblocking (handle, 1);
    return true;
}

void HidCommandChannel::closeDevice()
{
    if (handle != nullptr)
        hid_close (handle);

    // Cleared so that a second close, such as the destructor's, does not close the handle twice.
    handle = nullptr;
}

// True only when this call opened the device. When no device has the ids, the current handle is
// closed, whichever device it belongs to; when a handle is already open, it is kept and the result
// is false.
bool HidCommandChannel::connectFirst (juce::uint16 vendorId, juce::uint16 productId)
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
            // Must come before the list is freed, since the description is made from its first
            // record.
            setSelectedDevice (*records);
            connected = true;
        }
    }

    hid_free_enumeration (records);
    return connected;
}

void HidCommandChannel::setSelectedDevice (const hid_device_info& record)
{
    selectedDevice = HidDevice::describe (record);
}

void HidCommandChannel::clearSelectedDevice()
{
    selectedDevice.reset();
}

//==============================================================================
int HidCommandChannel::sendFeatureReport (const juce::uint8* data, size_t length)
{
    return handle != nullptr ? hid_send_feature_report (handle, data, length) : -1;
}

int HidCommandChannel::getFeatureReport (juce::uint8* data, size_t length)
{
    return handle != nullptr ? hid_get_feature_report (handle, data, length) : -1;
}

int HidCommandChannel::readReport (juce::uint8* data, size_t length)
{
    return readReport (data, length, answerTimeoutMs);
}

// Gives the number of bytes read, 0 when the time-out passes without a report, and a negative
// value on failure.
int HidCommandChannel::readReport (juce::uint8* data, size_t length, int timeoutMs)
{
    return handle != nullptr ? hid_read_timeout (handle, data, length, timeoutMs) : -1;
}

int HidCommandChannel::writeReport (const juce::uint8* data, size_t length)
{
    return handle != nullptr ? hid_write (handle, data, length) : -1;
}

//==============================================================================
int HidCommandChannel::getStatus()
{
    if (handle == nullptr)
        return -1;

    OutputReport request {};
    // Byte 0 is the report id that hidapi expects in front of an output report; it stays 0, so the
    // command letters begin at byte 1.
    request[1] = 'G';
    request[2] = 'C';
    writeReport (request.data(), request.size());

    OutputReport answer {};
    // A time-out of -1 waits until a report comes or the read fails, so this call can hold its
    // thread longer than answerTimeoutMs.
    const auto received = readReport (answer.data(), (size_t) inputReportSize, -1);

    if (received < 0)
        return received;

    // Two flags in one number: a non-zero byte 8 adds 1 and a non-zero byte 9 adds 2, so both
    // together give 3.
    return (answer[8] != 0 ? 1 : 0) | (answer[9] != 0 ? 2 : 0);
}

bool HidCommandChannel::selectPreset (int index)
{
    OutputReport request {};
    request[1] = 'C';
    const auto header = makeHeader ("SPRE", 0, index);
    std::copy (header.begin(), header.end(), request.begin() + 9);
    writeReport (request.data(), request.size());

    OutputReport answer {};
    // Read to take the answer off the input queue; a later command would otherwise receive it as
    // its own.
    readReport (answer.data(), (size_t) inputReportSize);
    return true;
}

int HidCommandChannel::setName (const char* text, int length)
{
    // A null text or a negative length sends an empty name, and a longer text is cut to nameSize.
    // The block goes out at full size, padded with zeros, with the cut length in its header.
    length = text != nullptr ? juce::jlimit (0, nameSize, length) : 0;

    std::array<juce::uint8, commandHeaderSize + nameSize> block {};
    const auto header = makeHeader ("NAME", length, 0);
    std::copy (header.begin(), header.end(), block.begin());

    if (length > 0)
        std::memcpy (block.data() + commandHeaderSize, text, (size_t) length);

    return sendData (block.data(), (int) block.size());
}

int HidCommandChannel::getName (juce::uint8* out)
{
    std::memset (out, 0, (size_t) nameSize);

    std::vector<juce::uint8> answer (requestBufferSize, 0);
    const auto header = makeHeader ("NAME", 0, 0);
    const auto received = requestData (header.data(), answer.data(), answer.size());

    // The smaller of what the header promises and what arrived. Without an answer received is 0,
    // the length comes out negative, and out keeps its zeros.
    const auto length = std::min (headerLength (answer.data()), received - commandHeaderSize);

    // Strictly shorter than nameSize, so that a 0 remains after the text.
    if (length > 0 && length < nameSize)
        std::memcpy (out, answer.data() + commandHeaderSize, (size_t) length);

    return 0;
}

bool HidCommandChannel::setPreset (const juce::uint8* data, int length, int index)
{
    std::array<juce::uint8, commandHeaderSize + presetDataSize> block {};
    // The mask turns an index of -1 into 0xffff, so both index bytes are 0xff.
    const auto header = makeHeader ("PRES", index == -1 ? presetDataSize : 40, index & 0xffff);
    std::copy (header.begin(), header.end(), block.begin());

    length = data != nullptr ? juce::jlimit (0, presetDataSize, length) : 0;

    if (length > 0)
        std::memcpy (block.data() + commandHeaderSize, data, (size_t) length);

    sendData (block.data(), (int) block.size());
    return false;
}

juce::MemoryBlock HidCommandChannel::getPreset (int index)
{
    const auto header = makeHeader ("PRES", 0, index);

    juce::MemoryBlock record ((size_t) (commandHeaderSize + presetDataSize), true);
    // The request's own header stays in the record unless an answer with data replaces it; without
    // one the caller gets this header and a zeroed preset.
    record.copyFrom (header.data(), 0, header.size());

    std::vector<juce::uint8> answer (requestBufferSize, 0);
    const auto received = requestData (header.data(), answer.data(), answer.size());

    if (received > commandHeaderSize)
    {
        record.copyFrom (answer.data(), 0, (size_t) commandHeaderSize);
        // Held to what the header promises, what the record has room for and what arrived; the
        // rest of the record stays 0.
        const auto length = juce::jmin (headerLength (answer.data()), presetDataSize, received - commandHeaderSize);
        record.copyFrom (answer.data() + commandHeaderSize, commandHeaderSize, (size_t) length);
    }

    return record;
}

int HidCommandChannel::setValues (const juce::uint8* values)
{
    std::array<juce::uint8, commandHeaderSize + valuesSize> block {};
    const auto header = makeHeader ("VALU", valuesSize, 0);
    std::copy (header.begin(), header.end(), block.begin());

    if (values != nullptr)
        std::memcpy (block.data() + commandHeaderSize, values, (size_t) valuesSize);

    return sendData (block.data(), (int) block.size());
}

juce::MemoryBlock HidCommandChannel::getValues()
{
    std::vector<juce::uint8> answer (requestBufferSize, 0);
    const auto header = makeHeader ("VALU", 0, 0);
    requestData (header.data(), answer.data(), answer.size());

    // The result has valuesSize bytes whatever came back; those that did not arrive are 0 from the
    // zeroed buffer.
    return juce::MemoryBlock (answer.data() + commandHeaderSize, (size_t) valuesSize);
}

//==============================================================================
int HidCommandChannel::sendData (const juce::uint8* block, int totalLength)
{
    totalLength = block != nullptr ? juce::jmax (0, totalLength) : 0;

    // An empty block still goes out as one (empty) first packet.
    const auto count = juce::jmax (1, (totalLength + packetDataSize - 1) / packetDataSize);

    for (int k = 0; k < count; ++k)
    {
        const auto offset = k * packetDataSize;
        const auto isFirst = k == 0;
        // A lone packet counts as the first, not the last. Two full packets and 5 more bytes make
        // a count of 3, sent as 'f', 'm', 'l'.
        const auto isLast = count > 1 && k == count - 1;

        OutputReport packet {};
        packet[1] = 'S';
        packet[2] = 'D';
        packet[3] = isFirst ? 'f' : (isLast ? 'l' : 'm');
        // The first packet announces the count and later ones give their position, so three
        // packets carry 3, 1, 2.
        putCount24 (packet.data() + 5, isFirst ? count : k);

        const auto remainder = totalLength % packetDataSize;
        packet[8] = (juce::uint8) (isLast && remainder != 0 ? remainder : packetDataSize);

        const auto available = juce::jlimit (0, packetDataSize, totalLength - offset);

        if (available > 0)
            std::memcpy (packet.data() + 9, block + offset, (size_t) available);

        writeReport (packet.data(), packet.size());

        OutputReport answer {};
        // The answer to one packet is awaited, for at most answerTimeoutMs, before the next packet
        // goes out; its content is not looked at.
        readReport (answer.data(), (size_t) inputReportSize);
    }

    return 0;
}

int HidCommandChannel::requestData (const juce::uint8* header, juce::uint8* out, size_t outSize)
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
    // Starts at 1 so that the first packet is read, which then sets the real count.
    int count = 1;

    for (int k = 0; k < count; ++k)
    {
        const auto offset = (size_t) k * (size_t) packetDataSize;

        // The announced count can be as large as 24 bits allow; this ends the loop once out is
        // full.
        if (offset >= outSize)
            break;

        OutputReport packet {};
        const auto received = readReport (packet.data(), (size_t) inputReportSize);

        if (k == 0)
            count = (packet[4] << 16) | (packet[5] << 8) | packet[6];

        // Covers a failed read, a time-out and a report without data; what was gathered before is
        // kept and counted.
        if (received <= dataOffset)
            break;

        // Byte 7 can claim up to 255 bytes, so it is held to a packet's room and to what was
        // received; the next line also trims it to the space left in out.
        const auto length = juce::jmin ((int) packet[7], packetDataSize, received - dataOffset);
        const auto copied = std::min ((size_t) length, outSize - offset);
        std::memcpy (out + offset, packet.data() + dataOffset, copied);
        total += (int) copied;
    }

    return total;
}
