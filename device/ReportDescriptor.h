#pragma once

#include <juce_core/juce_core.h>

/// What a HID report descriptor declares about output reports, read from its short items
/// (Report Size, Report Count, Report ID, Push, Pop, Output). Every byte is the device's and
/// untrusted: the walk is bounded by the bytes given, an item cut off by the end ends it.
namespace ReportDescriptor
{
    /// The bytes of the output report without a report id (the updater's reports are of this
    /// kind: 64 bytes after hidapi's report id byte 0), the bits of its Output items rounded up
    /// to whole bytes; 0 when the descriptor declares no such report (none at all, or only
    /// numbered ones).
    int unnumberedOutputReportBytes (const juce::uint8* descriptor, size_t size);

    /// The same, for the device at a HID layer path, as the system gives its descriptor: -1
    /// when it cannot be read (a simulated device, a node that has gone). Linux form
    /// (ReportDescriptorLinux.cpp): the hidraw node's report_descriptor in sysfs. Windows
    /// form (ReportDescriptorWindows.cpp): the interface's output report length
    /// (HidP_GetCaps, without its report id byte). Any thread.
    int unnumberedOutputReportBytesAt (const juce::String& path);

    /// The largest descriptor a device may give (the kernel's HID_MAX_DESCRIPTOR_SIZE).
    constexpr size_t maxSize = 4096;
}
