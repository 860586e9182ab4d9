#pragma once

#include "device/HidDeviceDescription.h"

#include <hidapi.h>

/**
    The device layer the programs live on: the HID layer's lifetime, the search (enumerate
    and match) and the version request.

    The first HidDevice of the process starts the HID layer and the last one to go ends it,
    so several (one per update session) can live side by side; whoever owns the last one
    must have stopped every other user of hidapi first. It keeps no device open: each version
    request opens its own handle and closes it before it returns.

    Reports on an open device and the framed command exchange are HidCommandChannel's
    (device/HidCommandChannel.h).

    Threading: message thread only, except the static queryVersionAt. The HID write thread
    opens its own handle by path and never shares this object; hidapi's calls that touch its
    process-wide state hold hidApiLock() (device/HidApiLock.h).

    Failures are results: an empty table when nothing matches, an empty text when a device
    cannot be opened or does not answer.
*/
class HidDevice final
{
public:
    using DeviceTable = juce::HashMap<juce::String, HidDeviceDescription>;

    /// Bytes of an output report, report id byte included.
    static constexpr int outputReportSize = 65;
    /// Bytes of an input report as hidapi delivers it (no report id byte).
    static constexpr int inputReportSize = 64;
    /// How long a device may take to accept one output report (Linux's hidraw gives up after
    /// 5 s too): a unit erasing a sector holds a report off for seconds.
    static constexpr int reportWriteTimeoutMs = 5000;
    /// Longest version text a device can give (answer bytes 3..63).
    static constexpr int maxVersionLength = inputReportSize - 3;

    HidDevice();
    ~HidDevice();

    /// Empty while the HID layer is up; else why the system's HID layer could not be started
    /// (hidapi's reason, "hid_init failed" when it gives none). Nothing is found then: every
    /// search is empty. Set by the HidDevice that started the layer; any thread.
    static juce::String layerProblem();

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

    //==============================================================================
    /// Opens the device at `path`, reads away the input reports it has queued, sends it the
    /// one-byte "V" request and returns the version text of its answer (at most 61
    /// characters, each byte one Latin-1 character), or an empty text when it cannot be
    /// opened, does not answer within 500 ms, or keeps sending reports of its own (InputDrain:
    /// its answer could not be told from them). Takes at most about 0.6 s. Closes the device
    /// before it returns.
    juce::String queryVersion (const juce::String& path);

    /// As queryVersion (path), for the first device with these ids.
    juce::String queryVersion (juce::uint16 vendorId, juce::uint16 productId);

    /// As queryVersion (path): safe on any thread while the HID layer is up (some HidDevice
    /// exists). A device that an update holds (DeviceWriteLock) is not asked: the answer is
    /// empty.
    static juce::String queryVersionAt (const juce::String& path);

private:
    DeviceTable deviceTable;

    /// Asks an open device for its version text and closes it; empty for a null device.
    static juce::String versionAnswerOf (hid_device* device);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HidDevice)
};
