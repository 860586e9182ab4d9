#pragma once

#include "cli/JsonLine.h"
#include "device/HidDeviceDescription.h"
#include "device/KnownDevices.h"

#include <utility>
#include <vector>

class Console;

/// One connected HID device as the console program lists it: the enumeration record of the
/// HID layer and its serial number (the description's, kept beside it for the records).
struct ConnectedDevice
{
    HidDeviceDescription description;
    juce::String serial;   ///< empty when the device gives none

    /// Two records name the same device when path and ids agree.
    bool isSameDevice (const ConnectedDevice& other) const noexcept;

    /// "c157": an id as four lowercase hex digits.
    static juce::String hexId (juce::uint16 id);

    /// "9527:c157".
    static juce::String idText (juce::uint16 vendorId, juce::uint16 productId);

    /// The record's fields after "event": path, port ("" when unknown), vendor_id, product_id,
    /// manufacturer, product, serial, release (four hex digits of the BCD release number).
    JsonLine toRecord (const juce::String& event) const;

    /// "9527:c157  /dev/hidraw3  port 1-2.3  VEK  Sample Device  serial 0042  release 0100";
    /// absent texts (and an unknown port) as "-".
    juce::String toLine() const;

    /// Shows a device about to be written as `list` shows it (a line that begins with `event`,
    /// or a record of that event), with the version it gave when it was asked ("(no answer)"
    /// when it gave none).
    static void show (const Console&, bool json, const juce::String& event, const HidDeviceDescription&,
                      bool versionAsked, const juce::String& version);
};

bool isKnownDevicePair (juce::uint16 vendorId, juce::uint16 productId) noexcept;

/// The connected devices of the known pairs, or every HID device; one per path (a later record
/// with the same path replaces an earlier one), in the HID layer's order. The HID layer must
/// be up (a HidDevice exists). Holds hidApiLock() while enumerating.
std::vector<ConnectedDevice> listConnectedDevices (bool everyDevice);

/// What changed between two listings.
struct DeviceListChanges
{
    std::vector<ConnectedDevice> removed;  ///< in the earlier listing's order
    std::vector<ConnectedDevice> arrived;  ///< in the later listing's order
};

DeviceListChanges compareDeviceLists (const std::vector<ConnectedDevice>& before,
                                      const std::vector<ConnectedDevice>& after);
