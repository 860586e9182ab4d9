#pragma once

#include "device/HidDeviceDescription.h"

#include <hidapi.h>

#include <optional>

/**
    The program's thin layer over hidapi's C interface.

    The first HidDevice of the process starts the HID layer and the last one to go ends it,
    so several (one per update session) can live side by side; whoever owns the last one
    must have stopped every other user of hidapi first. At most one device is open through it at a time; every operation that opens a
    device closes the one open before.

    Threading: message thread only, except the static queryVersionAt. The HID write thread
    opens its own handle by path and never shares this object; hidapi's calls that touch its
    process-wide state hold hidApiLock() (device/HidApiLock.h).

    Failures are results: -1 from the report wrappers when no device is open, an empty
    text when a device cannot be opened or does not answer.
*/
class HidDevice final
{
public:
    using DeviceTable = juce::HashMap<juce::String, HidDeviceDescription>;

    /// Bytes of an output report, report id byte included.
    static constexpr int outputReportSize = 65;
    /// Bytes of an input report as hidapi delivers it (no report id byte).
    static constexpr int inputReportSize = 64;
    /// Data bytes carried by one packet of the framed command exchange.
    static constexpr int packetDataSize = 56;
    /// Size of the header that starts every command block.
    static constexpr int commandHeaderSize = 16;
    /// Longest version text a device can give (answer bytes 3..63).
    static constexpr int maxVersionLength = inputReportSize - 3;

    static constexpr int nameSize = 40;
    static constexpr int valuesSize = 40;
    static constexpr int presetDataSize = 280;

    HidDevice();
    ~HidDevice();

    /// One record of hid_enumerate as a description; a text the record lacks is empty.
    static HidDeviceDescription describe (const hid_device_info& record);

    //==============================================================================
    /// Lists the connected devices that match: an id of 0 and an empty text match anything,
    /// a text otherwise matches only when equal (case-sensitive), and a record without a text
    /// counts as having an empty one. One entry per device path (a later record with the same
    /// path replaces an earlier one). The table is emptied at every call and stays owned by
    /// this object: read it before the next call.
    const DeviceTable& findDevices (juce::uint16 vendorId, juce::uint16 productId,
                                    const juce::String& manufacturer = {},
                                    const juce::String& product = {});

    /// Opens the device at `path`, sends it the one-byte "V" request and returns the version
    /// text of its answer (at most 61 characters, each byte one Latin-1 character), or an
    /// empty text when it cannot be opened or does not answer within 500 ms. Leaves no
    /// device open.
    juce::String queryVersion (const juce::String& path);

    /// As queryVersion (path), for the first device with these ids.
    juce::String queryVersion (juce::uint16 vendorId, juce::uint16 productId);

    /// As queryVersion (path) with a handle of its own: safe on any thread while the HID
    /// layer is up (some HidDevice exists), and leaves this object's open device alone.
    /// A device that an update holds (DeviceWriteLock) is not asked: the answer is empty.
    static juce::String queryVersionAt (const juce::String& path);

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
    hid_device* handle = nullptr;
    DeviceTable deviceTable;
    hid_device_info* cachedEnumeration = nullptr;
    std::optional<HidDeviceDescription> selectedDevice;

    /// Asks an open device for its version text and closes it; empty for a null device.
    static juce::String versionAnswerOf (hid_device* device);
    void freeCachedEnumeration();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HidDevice)
};
