/*
 * Lists the connected HID devices, compares two such listings and shows a device as a text line or
 * a JSON record. A listing turns the HID layer's linked records into ConnectedDevice values, so
 * the records can be freed before the list is returned. Comparison rests on isSameDevice alone, so
 * a change in any other field, such as the serial, is not reported. Both output forms take their
 * fields from the same object; only the text form makes them printable and marks empty ones.
 */
#include "cli/ConnectedDevice.h"

#include "cli/Console.h"
#include "cli/ConsoleLanguage.h"
#include "device/HidApiLock.h"
#include "device/HidDevice.h"

#include <algorithm>

namespace
{

ConnectedDevice describe (const hid_device_info& record)
{
    ConnectedDevice device;
    device.description = HidDevice::describe (record);
    device.serial = device.description.serial;
    return device;
}

bool contains (const std::vector<ConnectedDevice>& list, const ConnectedDevice& device)
{
    return std::any_of (list.begin(), list.end(), [&] (auto& d) { return d.isSameDevice (device); });
}

} // namespace

// The path alone is not enough: another device may turn up under a path that was used before, and
// the ids tell the two apart.
bool ConnectedDevice::isSameDevice (const ConnectedDevice& other) const noexcept
{
    return description.path == other.description.path
        && description.vendorId == other.description.vendorId
        && description.productId == other.description.productId;
}

juce::String ConnectedDevice::hexId (juce::uint16 id)
{
    // toHexString gives no leading zeros, so 0x42 comes out as "42" and is padded to "0042". A
    // 16-bit id never needs more than four digits.
    return juce::String::toHexString (static_cast<int> (id)).paddedLeft ('0', 4);
}

juce::String ConnectedDevice::idText (juce::uint16 vendorId, juce::uint16 productId)
{
    return hexId (vendorId) + ":" + hexId (productId);
}

// Texts go in as they are, and an absent one stays an empty string, not the "-" of toLine.
JsonLine ConnectedDevice::toRecord (const juce::String& event) const
{
    JsonLine record (event);
    record.text ("path", description.path)
          .text ("port", description.port)
          .text ("vendor_id", hexId (description.vendorId))
          .text ("product_id", hexId (description.productId))
          .text ("manufacturer", description.manufacturer)
          .text ("product", description.product)
          .text ("serial", serial)
          .text ("release", hexId (description.releaseNumber));
    return record;
}

juce::String ConnectedDevice::toLine() const
{
    const auto orDash = [] (const juce::String& text) { return text.isEmpty() ? juce::String ("-") : Console::printable (text); };

    return ConsoleLanguage::text ("cli.line.device", { { "id", idText (description.vendorId, description.productId) },
                                                       { "path", Console::printable (description.path) },
                                                       { "port", orDash (description.port) },
                                                       { "manufacturer", orDash (description.manufacturer) },
                                                       { "product", orDash (description.product) },
                                                       { "serial", orDash (serial) },
                                                       { "release", hexId (description.releaseNumber) } });
}

bool isKnownDevicePair (juce::uint16 vendorId, juce::uint16 productId) noexcept
{
    // Both ids must match within one entry; a vendor from one pair with a product from another is
    // not known.
    return std::any_of (std::begin (knownDevicePairs), std::end (knownDevicePairs),
                        [&] (auto& pair) { return pair.first == vendorId && pair.second == productId; });
}

std::vector<ConnectedDevice> listConnectedDevices (bool everyDevice)
{
    std::vector<ConnectedDevice> devices;
    // In hidapi, 0 for both ids matches every device; the choice of known pairs is made in the
    // loop. A null result simply gives an empty list.
    auto* records = enumerateHid (0, 0);

    for (auto* r = records; r != nullptr; r = r->next)
    {
        if (! everyDevice && ! isKnownDevicePair (r->vendor_id, r->product_id))
            continue;

        auto device = describe (*r);
        // hidapi can report one path several times, for instance once per usage. The later record
        // takes the earlier one's place in the list, so the order is that in which the paths first
        // appeared.
        auto samePath = std::find_if (devices.begin(), devices.end(),
                                      [&] (auto& d) { return d.description.path == device.description.path; });

        if (samePath != devices.end())
            *samePath = std::move (device);
        else
            devices.push_back (std::move (device));
    }

    // Nothing in devices may point into these records, since they end here while the list goes on
    // to the caller.
    if (records != nullptr)
        hid_free_enumeration (records);

    return devices;
}

// A path that comes back with other ids appears in both lists, once as removed with the old ids
// and once as arrived with the new.
DeviceListChanges compareDeviceLists (const std::vector<ConnectedDevice>& before,
                                      const std::vector<ConnectedDevice>& after)
{
    DeviceListChanges changes;

    for (auto& device : before)
        if (! contains (after, device))
            changes.removed.push_back (device);

    for (auto& device : after)
        if (! contains (before, device))
            changes.arrived.push_back (device);

    return changes;
}

void ConnectedDevice::show (const Console& console, bool json, const juce::String& event, const HidDeviceDescription& description,
                              bool asked, const juce::String& version)
{
    const ConnectedDevice shown { description, description.serial };

    if (json)
    {
        auto record = shown.toRecord (event);

        // The field is left out when the device was not asked, so a reader can tell that from an
        // empty version, which means it gave no answer.
        if (asked)
            record.text ("version", version);

        console.record (record);
    }
    else
    {
        // Padding the event to ten columns lines up the devices below each other; "device" gets
        // four spaces. A longer event is not cut.
        console.line (event.paddedRight (' ', 10) + shown.toLine()
                      + (asked ? ConsoleLanguage::text ("cli.line.version", { { "version", version.isNotEmpty() ? Console::printable (version)
                                                                                                           : ConsoleLanguage::text ("cli.line.noAnswer") } })
                               : juce::String()));
    }
}
