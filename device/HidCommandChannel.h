#pragma once

#include "device/HidDevice.h"

#include <optional>

/**
    One device opened for reports: the report wrappers (feature, input, output), the framed
    command exchange on top of them (status, presets, name, values, data blocks), and the
    ways to pick the device to open (by path, by ids, the lookups by ids and texts over a
    cached enumeration).

    It keeps the HID layer up while it lives (it holds a HidDevice). At most one device is
    open through it at a time; every operation that opens a device closes the one open
    before, and the destructor closes the last.

    Threading: one thread at a time, the one that made it.

    Failures are results: -1 from the report wrappers when no device is open; with no device
    open the exchange skips its writes and reads and takes the answers as all zero.
*/
class HidCommandChannel final
{
public:
    static constexpr int outputReportSize = HidDevice::outputReportSize;
    static constexpr int inputReportSize = HidDevice::inputReportSize;
    /// Data bytes carried by one packet of the framed command exchange.
    static constexpr int packetDataSize = 56;
    /// Size of the header that starts every command block.
    static constexpr int commandHeaderSize = 16;

    static constexpr int nameSize = 40;
    static constexpr int valuesSize = 40;
    static constexpr int presetDataSize = 280;

    HidCommandChannel() = default;
    ~HidCommandChannel();

    //==============================================================================
    /// Replaces the cached enumeration with a fresh one of every device and returns its
    /// first record (nullptr when there is none). The list is owned by this object and
    /// valid until the next listing operation or the destructor.
    hid_device_info* refreshDeviceList();

    /// The record at `index` of the cached enumeration, or nullptr when the list is shorter.
    hid_device_info* getCachedDevice (int index) const;

    /// Refreshes the cached enumeration; one line "vvvv:pppp manufacturer product" per record.
    juce::StringArray describeAllDevices();

    /// Refreshes the cached enumeration; the path of every record whose ids equal these
    /// exactly (0 is no wildcard here) and, when both texts are non-empty, whose texts equal
    /// both. A path appears once per record.
    juce::StringArray findDevicePaths (juce::uint16 vendorId, juce::uint16 productId,
                                       const juce::String& manufacturer,
                                       const juce::String& product);

    /// 0: no device with these ids. 1: found - the first one when either text is empty, else
    /// the first whose texts equal both; its texts are copied into the outputs given.
    /// 2: devices with these ids exist but none has both texts.
    int lookupDevice (juce::uint16 vendorId, juce::uint16 productId,
                      const juce::String& manufacturer, const juce::String& product,
                      juce::String* outManufacturer = nullptr,
                      juce::String* outProduct = nullptr);

    /// As lookupDevice, but -1 (instead of 2) when the ids exist and the texts differ.
    int isDevicePresent (juce::uint16 vendorId, juce::uint16 productId,
                         const juce::String& manufacturer, const juce::String& product);

    //==============================================================================
    /// Opens the device at `path` in non-blocking mode; false when it cannot be opened.
    bool openPath (const juce::String& path);

    /// Opens the first device with these ids in non-blocking mode.
    bool openIds (juce::uint16 vendorId, juce::uint16 productId);

    /// Closes the open device, if any.
    void closeDevice();

    bool isOpen() const noexcept { return handle != nullptr; }

    /// When no device is open and one with these ids exists: opens the first in blocking mode,
    /// remembers its record as the selected device and returns true if the open succeeded.
    /// When none exists: closes any open device and returns false. When a device is already
    /// open and one with these ids is present: returns false and changes nothing.
    bool connectFirst (juce::uint16 vendorId, juce::uint16 productId);

    /// Copies the record (its texts included) as the selected device.
    void setSelectedDevice (const hid_device_info& record);
    void clearSelectedDevice();
    const std::optional<HidDeviceDescription>& getSelectedDevice() const noexcept { return selectedDevice; }

    //==============================================================================
    // Report wrappers on the open device: hidapi's result, or -1 when no device is open.
    int sendFeatureReport (const juce::uint8* data, size_t length);
    int getFeatureReport (juce::uint8* data, size_t length);
    /// Waits at most 500 ms.
    int readReport (juce::uint8* data, size_t length);
    /// Waits at most `timeoutMs` (-1: until a report comes).
    int readReport (juce::uint8* data, size_t length, int timeoutMs);
    int writeReport (const juce::uint8* data, size_t length);

    //==============================================================================
    // The framed command exchange. With no device open the writes and reads are skipped and
    // the answers are taken as all zero.

    /// Asks for the device status: bit 0 and bit 1 from answer bytes 8 and 9; a failed read's
    /// negative result; -1 when no device is open. Waits until the answer comes.
    int getStatus();

    /// Selects a preset on the device; the answer is read (500 ms) and not looked at.
    bool selectPreset (int index);

    /// Sends a name of at most 40 bytes (`length` is clamped to 0..40).
    int setName (const char* text, int length);
    /// Fills `out` (40 bytes) with the device's name: the answered bytes when the answer's
    /// length is between 1 and 39, else 40 zero bytes. Returns 0.
    int getName (juce::uint8* out);

    /// Sends preset `index` (-1: all presets) with up to 280 bytes of `data`. Returns false.
    bool setPreset (const juce::uint8* data, int length, int index);
    /// A 296-byte record: the answer's 16-byte header (the request's when nothing came) and
    /// as many of its data bytes as its length says, at most 280, zero beyond.
    juce::MemoryBlock getPreset (int index);

    /// Sends the 40 value bytes.
    int setValues (const juce::uint8* values);
    /// The 40 value bytes of the answer (zero where nothing came).
    juce::MemoryBlock getValues();

    /// Sends `totalLength` bytes of `block` as framed packets of 56 data bytes, reading (and
    /// ignoring) an answer after each. Never reads beyond `totalLength`; the rest of the last
    /// packet is zero. Returns 0.
    int sendData (const juce::uint8* block, int totalLength);

    /// Sends a request with this 16-byte command header and collects the answer packets:
    /// packet k goes to offset 56 k of `out`. Stops at the end of `out` (`outSize` bytes), after
    /// the packet count the device gave, or at the first packet that does not come. A packet's
    /// data is bounded by the bytes actually received. Returns the data bytes placed in `out`.
    int requestData (const juce::uint8* header, juce::uint8* out, size_t outSize);

private:
    HidDevice hidLayer;   // first member: the HID layer ends after the device is closed
    hid_device* handle = nullptr;
    hid_device_info* cachedEnumeration = nullptr;
    std::optional<HidDeviceDescription> selectedDevice;

    void freeCachedEnumeration();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HidCommandChannel)
};
