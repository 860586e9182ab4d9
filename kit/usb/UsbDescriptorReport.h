#pragma once

#include <juce_core/juce_core.h>

#include <libusb.h>

/** The USB descriptor report: a tree text of every device's descriptors, drawn with the
    box-drawing characters "┣", "┗", "━" and "┃", for developers of devices.

    Everything here runs on the calling thread and takes no lock. Reading a device's
    configurations makes each of them active in turn, so a device can be left in another
    configuration than before. Nothing is reported as an error: what cannot be read is left
    out (see describeUsbDevices).
*/

/// The report of every device of `context`'s device list. With both ids 0 every device is
/// described; otherwise only devices with exactly that vendor and product id get their
/// details, the others keep their header line. A device that cannot be read or opened keeps
/// only its header line. Starts with a line feed, "[USB root]" and a line feed.
juce::String usbDescriptorReport (libusb_context* context, juce::uint16 vendorId, juce::uint16 productId);

/// The indentation and branch glyph of one tree line. With `header` true: `prefix` and one
/// mark (`singleMark` when `count` is 1, else `lastMark` for the last index, else
/// `middleMark`). With `header` false: the prefix for that item's children, `prefix` followed
/// by "┃ " while more items follow, else by two spaces.
juce::String treePrefix (int index, int count, const juce::String& prefix, bool header,
                   const juce::String& singleMark, const juce::String& middleMark, const juce::String& lastMark);

/// " [ 09 21 ... ]": each byte as two upper-case hex digits and a space, in brackets; an
/// empty text when `length` is 0 or less.
juce::String hexBytesText (const juce::uint8* bytes, int length);

/// The meaning of a bmAttributes byte, of a configuration (`configuration` true) or of an
/// endpoint.
juce::String attributesText (bool configuration, juce::uint8 attributes);

/// `label`, the bytes of a Microsoft OS descriptor as "%02X " each, and a line feed: asked
/// for with a vendor request (value 0) first for its 8-byte header, then for the length the
/// header gives, at most 1024 bytes. When the full descriptor does not come back whole, the
/// label and a line feed only; when not even the header answers, an empty text.
juce::String msOsDescriptorText (const juce::String& label, libusb_device_handle* handle,
                           juce::uint8 requestType, juce::uint8 request, juce::uint16 index);

/// String descriptor `index` as ASCII text, in double quotes when `quoted`; an empty text
/// for index 0 or when nothing can be read.
juce::String stringDescriptorText (libusb_device_handle* handle, juce::uint8 index, bool quoted);

/// Writes a short summary of `config` to standard output; returns 0.
int printConfigSummary (libusb_device_handle* handle, const libusb_config_descriptor* config);
