#pragma once

#include <juce_core/juce_core.h>

/// One connected HID device as hidapi enumerated it, copied out of the enumeration record
/// so that it stays valid after the enumeration is freed. A record without a manufacturer
/// or product text gives an empty text; `path` opens the device.
///
/// `path` names a node, which the system may give to another unit once this one is gone;
/// `port` (the USB port the unit is plugged into) and `serial` name the unit itself.
struct HidDeviceDescription
{
    juce::uint16 vendorId = 0;
    juce::uint16 productId = 0;
    juce::uint16 releaseNumber = 0;
    juce::uint16 usagePage = 0;
    juce::uint16 usage = 0;
    int interfaceNumber = -1;
    juce::String manufacturer;
    juce::String product;
    juce::String serial;   ///< empty when the device gives none
    juce::String path;
    juce::String port;     ///< USB port path such as "1-2.3"; empty when unknown

    /// The output report without a report id, as the report descriptor declares it: its bytes
    /// (the updater's reports take 64), 0 when it declares none, -1 when the descriptor cannot
    /// be read (ReportDescriptor).
    int outputReportBytes = -1;

    /// Set by the search (UnitIdentity::unitsAmong), not by the enumeration: another unit
    /// present at the search has the same serial, so the serial tells this unit from none.
    bool serialShared = false;
};
