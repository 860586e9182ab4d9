/*
 * Walks libusb's device list and writes each device's descriptors into one growing text, drawn as
 * a tree. Control goes down from the device list through device, configuration, interface and
 * alternate setting to endpoint; each level appends to the same string and hands its children a
 * longer line prefix, so no tree object is ever built. Reading strings and configurations needs an
 * open handle, which is opened and closed once per device. The text helpers at the end answer
 * unreadable input with an empty or shortened text, and the levels above rely on that to leave
 * lines out. The configuration summary stands apart and prints straight to standard output.
 */
#include "UsbDescriptorReport.h"

#include "kit/util/TextFormatting.h"

#include <cstdio>

namespace
{
    // The glyphs are spelled as UTF-8 bytes, so they do not depend on the encoding the compiler
    // assumes for the source text.
    const juce::String middleGlyph   = juce::String::fromUTF8 ("\xe2\x94\xa3");             // ┣
    const juce::String lastGlyph     = juce::String::fromUTF8 ("\xe2\x94\x97");             // ┗
    const juce::String singleGlyph   = juce::String::fromUTF8 ("\xe2\x94\x81");             // ━
    // Two columns wide, like the two spaces treePrefix uses after a last item; the columns below
    // would shift if one of them changed alone.
    const juce::String continuing    = juce::String::fromUTF8 ("\xe2\x94\x83 ");            // ┃ and a space
    const juce::String fieldMark     = juce::String::fromUTF8 ("\xe2\x94\xa3\xe2\x94\x81\xe2\x94\x81 ");   // ┣━━
    const juce::String lastFieldMark = juce::String::fromUTF8 ("\xe2\x94\x97\xe2\x94\x81\xe2\x94\x81 ");   // ┗━━

    constexpr unsigned int msOsTimeoutMs = 1000;
    // Bounds both the local buffer in msOsDescriptorText and the length it asks for, so the two
    // cannot drift apart.
    constexpr int msOsBufferSize = 1024;
    constexpr int stringBufferSize = 1024;

    /// One item of a tree level: its header mark and the prefix of its children.
    struct TreeItem
    {
        juce::String header, children;
    };

    /// Devices are marked "━" when alone; every other level "┗".
    TreeItem treeItem (int index, int count, const juce::String& prefix, bool deviceLevel)
    {
        // With lastGlyph as the single mark, an only child looks like the last of several. For
        // index 0 of 1 at device level the header is "━" and the children's prefix two spaces; for
        // index 0 of 2 they are "┣" and "┃ ".
        const auto& single = deviceLevel ? singleGlyph : lastGlyph;
        return { treePrefix (index, count, prefix, true, single, middleGlyph, lastGlyph),
                 treePrefix (index, count, prefix, false, single, middleGlyph, lastGlyph) };
    }

    /// Appends the field lines of one node under one prefix.
    class FieldLines
    {
    public:
        // Keeps a reference to the text, so the string must outlive this object; the prefix is a
        // copy.
        FieldLines (juce::String& textToAppendTo, const juce::String& linePrefix)
            : text (textToAppendTo), prefix (linePrefix) {}

        /// `closesBranch`: the node's last line, with nothing after it in the tree.
        void add (const juce::String& field, bool closesBranch = false)
        {
            // Adds no line feed of its own: each field has to end with one, or the next line would
            // run on behind it.
            text << prefix << (closesBranch ? lastFieldMark : fieldMark) << field;
        }

    private:
        juce::String& text;
        const juce::String prefix;
    };

    // An index of 0 or an unreadable string adds nothing, so the line then ends after the number
    // already in the field.
    juce::String withString (const juce::String& field, libusb_device_handle* handle, juce::uint8 index)
    {
        return field + stringDescriptorText (handle, index, true) + "\n";
    }

    // The format must hold exactly one %d, which takes the length. Three extra bytes 09 21 10 give
    // "extra_length     : 3 [ 09 21 10 ]"; with a length of 0 the brackets are missing altogether.
    juce::String extraLengthField (const char* format, const unsigned char* extra, int length)
    {
        return juce::String::formatted (format, length) + hexBytesText (extra, length) + "\n";
    }

    // An endpoint is a leaf of the tree, so its last field closes the branch unconditionally,
    // unlike in the levels above.
    void appendEndpoint (juce::String& text, const juce::String& prefix, const libusb_endpoint_descriptor& e)
    {
        FieldLines lines (text, prefix);
        lines.add (juce::String::formatted ("bLength          : %d\n", e.bLength));
        lines.add (juce::String::formatted ("bDescriptorType  : %d\n", e.bDescriptorType));
        lines.add (juce::String::formatted ("bEndpointAddress : 0x%02X\n", e.bEndpointAddress));
        // The same byte is shown three ways: in hex, through binaryText, and in words from
        // attributesText, whose first argument selects the endpoint reading of the bits.
        lines.add (juce::String::formatted ("bmAttributes     : 0x%02X ", e.bmAttributes)
                   + "(" + binaryText (e.bmAttributes, 8) + ")" + attributesText (false, e.bmAttributes) + "\n");
        lines.add (juce::String::formatted ("wMaxPacketSize   : %d\n", e.wMaxPacketSize));
        lines.add (juce::String::formatted ("bInterval        : %d\n", e.bInterval));
        lines.add (juce::String::formatted ("bRefresh         : %d\n", e.bRefresh));
        lines.add (juce::String::formatted ("bSynchAddress    : 0x%02X\n", e.bSynchAddress));
        lines.add (extraLengthField ("extra_length     : %d", e.extra, e.extra_length), true);
    }

    // Needs the open handle just for the interface's name string; all other values come from the
    // descriptor already in memory.
    void appendAltSetting (juce::String& text, const juce::String& prefix, libusb_device_handle* handle,
                           const libusb_interface_descriptor& a)
    {
        FieldLines lines (text, prefix);
        lines.add (juce::String::formatted ("bLength            : %d\n", a.bLength));
        lines.add (juce::String::formatted ("bDescriptorType    : %d\n", a.bDescriptorType));
        lines.add (juce::String::formatted ("bInterfaceNumber   : %d\n", a.bInterfaceNumber));
        lines.add (juce::String::formatted ("bAlternateSetting  : %d\n", a.bAlternateSetting));
        lines.add (juce::String::formatted ("bNumEndpoints      : %d\n", a.bNumEndpoints));
        lines.add (juce::String::formatted ("bInterfaceClass    : 0x%02X\n", a.bInterfaceClass));
        lines.add (juce::String::formatted ("bInterfaceSubClass : 0x%02X\n", a.bInterfaceSubClass));
        lines.add (juce::String::formatted ("bInterfaceProtocol : 0x%02X\n", a.bInterfaceProtocol));
        lines.add (withString (juce::String::formatted ("iInterface         : %d ", a.iInterface), handle, a.iInterface));
        // The extra bytes are the last field but close the branch only when there are no
        // endpoints. Otherwise the endpoint headers follow on the same level and the last of them
        // draws the closing mark.
        lines.add (extraLengthField ("extra_length       : %d", a.extra, a.extra_length), a.bNumEndpoints == 0);

        for (int e = 0; e < a.bNumEndpoints; ++e)
        {
            // The header uses this level's prefix while the endpoint's own fields use
            // item.children, which moves them one step to the right.
            const auto item = treeItem (e, a.bNumEndpoints, prefix, false);
            text << item.header << juce::String::formatted ("Endpoint [%d]\n", e);
            appendEndpoint (text, item.children, a.endpoint[e]);
        }
    }

    // Writes the fields first and then two nested levels, interfaces and their alternate settings.
    // The descriptor stays the caller's, who frees it after this returns.
    void appendConfiguration (juce::String& text, const juce::String& prefix, libusb_device_handle* handle,
                              const libusb_config_descriptor& c)
    {
        FieldLines lines (text, prefix);
        lines.add (juce::String::formatted ("bLength             : %d\n", c.bLength));
        lines.add (juce::String::formatted ("bDescriptorType     : %d\n", c.bDescriptorType));
        lines.add (juce::String::formatted ("wTotalLength        : %d\n", c.wTotalLength));
        lines.add (juce::String::formatted ("bNumInterfaces      : %d\n", c.bNumInterfaces));
        lines.add (juce::String::formatted ("bConfigurationValue : %d\n", c.bConfigurationValue));
        lines.add (withString (juce::String::formatted ("iConfiguration      : %d ", c.iConfiguration), handle, c.iConfiguration));
        lines.add (juce::String::formatted ("bmAttributes        : 0x%02X ", c.bmAttributes)
                   + "(" + binaryText (c.bmAttributes, 8) + ") " + attributesText (true, c.bmAttributes) + "\n");
        lines.add (juce::String::formatted ("MaxPower            : %d\n", c.MaxPower));
        // Closes the branch only when there are no interfaces; otherwise the last interface header
        // does.
        lines.add (extraLengthField ("extra_length        : %d", c.extra, c.extra_length), c.bNumInterfaces == 0);

        for (int k = 0; k < c.bNumInterfaces; ++k)
        {
            // The number in the header is the position in the array; the number the device itself
            // gives is in the bInterfaceNumber line of each alternate setting.
            const auto interfaceItem = treeItem (k, c.bNumInterfaces, prefix, false);
            text << interfaceItem.header << juce::String::formatted ("Interface [%d]\n", k);

            const auto& interface = c.interface[k];

            for (int a = 0; a < interface.num_altsetting; ++a)
            {
                // Built on interfaceItem.children, not on prefix, so that the alternate settings
                // hang beneath their interface.
                const auto item = treeItem (a, interface.num_altsetting, interfaceItem.children, false);
                text << item.header << juce::String::formatted ("Altsetting [%d]\n", a);
                appendAltSetting (text, item.children, handle, interface.altsetting[a]);
            }
        }
    }

    // Writes the part of a device that comes before its configurations. The handle must be open,
    // since the string and vendor requests go to the device itself.
    void appendDeviceFields (juce::String& text, const juce::String& prefix, libusb_device* device,
                             libusb_device_handle* handle, const libusb_device_descriptor& d)
    {
        FieldLines lines (text, prefix);

        // The label carries prefix and mark because msOsDescriptorText returns a finished line
        // with its line feed. It bypasses FieldLines so that a device that does not answer leaves
        // no line at all.
        if (const auto compatible = msOsDescriptorText (prefix + fieldMark + "WINUSB Compatible  :", handle, 0xC0, 0x84, 4); compatible.isNotEmpty())
            text << compatible;

        if (const auto guid = msOsDescriptorText (prefix + fieldMark + "WINUSB GUID        :", handle, 0xC1, 0x84, 5); guid.isNotEmpty())
            text << guid;

        // Relies on stringDescriptorText giving no quotes around a missing text, so an empty
        // result really is empty and the line is dropped. The index is printed in decimal, as 238.
        if (const auto osString = stringDescriptorText (handle, 0xEE, true); osString.isNotEmpty())
            lines.add (juce::String::formatted ("WINUSB String      : %d ", 0xEE) + osString + "\n");

        // These three values are asked of the libusb_device and not of the handle; they describe
        // where the device is attached, not what its descriptor says.
        lines.add (juce::String::formatted ("bus,address,port   : 0x%02X , 0x%02X ,  0x%02X\n",
                                      libusb_get_bus_number (device),
                                      libusb_get_device_address (device),
                                      libusb_get_port_number (device)));
        lines.add (juce::String::formatted ("bLength            : %d\n", d.bLength));
        lines.add (juce::String::formatted ("bDescriptorType    : %d\n", d.bDescriptorType));
        // libusb has already turned the 16-bit fields into the host's byte order, so they are
        // printed without swapping.
        lines.add (juce::String::formatted ("bcdUSB             : 0x%04X\n", d.bcdUSB));
        lines.add (juce::String::formatted ("bDeviceClass       : 0x%02X\n", d.bDeviceClass));
        lines.add (juce::String::formatted ("bDeviceSubClass    : 0x%02X\n", d.bDeviceSubClass));
        lines.add (juce::String::formatted ("bDeviceProtocol    : 0x%02X\n", d.bDeviceProtocol));
        lines.add (juce::String::formatted ("bMaxPacketSize0    : %d\n", d.bMaxPacketSize0));
        lines.add (juce::String::formatted ("idVendor           : 0x%04X\n", d.idVendor));
        lines.add (juce::String::formatted ("idProduct          : 0x%04X\n", d.idProduct));
        lines.add (juce::String::formatted ("bcdDevice          : 0x%04X\n", d.bcdDevice));
        lines.add (withString (juce::String::formatted ("iManufacturer      : %d ", d.iManufacturer), handle, d.iManufacturer));
        lines.add (withString (juce::String::formatted ("iProduct           : %d ", d.iProduct), handle, d.iProduct));
        lines.add (withString (juce::String::formatted ("iSerialNumber      : %d ", d.iSerialNumber), handle, d.iSerialNumber));
        // The configurations follow on this level, so this line closes the branch only if the
        // device has none.
        lines.add (juce::String::formatted ("bNumConfigurations : %d\n", d.bNumConfigurations), d.bNumConfigurations == 0);
    }

    /// Makes configuration `index` active and appends it; a configuration that cannot be made
    /// active or read is left out.
    void appendConfigurationAt (juce::String& text, const juce::String& prefix, libusb_device_handle* handle,
                                int index, int count)
    {
        // Stays 0 for a device that is not configured, which never equals index + 1 below, so such
        // a device is always given a configuration first.
        int active = 0;

        if (libusb_get_configuration (handle, &active) != LIBUSB_SUCCESS)
            return;

        // Configurations are asked for by value, counted from 1: index 0 is value 1, index 1 is
        // value 2. One that is already active is not set again, because libusb treats that as a
        // light reset of the device.
        if (active != index + 1 && libusb_set_configuration (handle, index + 1) != LIBUSB_SUCCESS)
            return;

        libusb_config_descriptor* config = nullptr;

        // On success libusb allocates the descriptor, and it has to be freed here once it has been
        // written out.
        if (libusb_get_active_config_descriptor (libusb_get_device (handle), &config) != LIBUSB_SUCCESS || config == nullptr)
            return;

        // The header is written only after the descriptor was read, so a configuration left out
        // has no header either. Index and count stay those of the device: if the first of two is
        // left out, the other still appears as "Config [1]".
        const auto item = treeItem (index, count, prefix, false);
        text << item.header << juce::String::formatted ("Config [%d]\n", index);
        appendConfiguration (text, item.children, handle, *config);
        libusb_free_config_descriptor (config);
    }

    // Writes the header before any check, so every entry of the list keeps its place and number
    // even if nothing more can be said about it.
    void appendDevice (juce::String& text, libusb_device* device, int index, int count,
                       juce::uint16 vendorId, juce::uint16 productId)
    {
        const auto item = treeItem (index, count, {}, true);
        text << item.header << juce::String::formatted ("Device [%d]\n", index);

        libusb_device_descriptor descriptor {};

        if (device == nullptr || libusb_get_device_descriptor (device, &descriptor) != LIBUSB_SUCCESS)
            return;

        // One id other than 0 is enough to turn the filter on, and then both must match. Vendor
        // 0x1234 with product 0 therefore finds only devices whose product id really is 0.
        const auto filtered = vendorId != 0 || productId != 0;

        if (filtered && (descriptor.idVendor != vendorId || descriptor.idProduct != productId))
            return;

        libusb_device_handle* handle = nullptr;

        // Nothing between here and libusb_close may return early, or the handle would stay open.
        if (libusb_open (device, &handle) != LIBUSB_SUCCESS || handle == nullptr)
            return;

        appendDeviceFields (text, item.children, device, handle, descriptor);

        // Runs after the device fields because it may change the active configuration, and uses
        // the same children prefix, so fields and configurations share one level.
        for (int c = 0; c < descriptor.bNumConfigurations; ++c)
            appendConfigurationAt (text, item.children, handle, c, descriptor.bNumConfigurations);

        libusb_close (handle);
    }
}

//==============================================================================
juce::String usbDescriptorReport (libusb_context* context, juce::uint16 vendorId, juce::uint16 productId)
{
    juce::String text ("\n[USB root]\n");
    libusb_device** list = nullptr;
    // On failure libusb returns a negative number; the loop then does not run and the report is
    // the root line alone.
    const auto count = (int) libusb_get_device_list (context, &list);

    for (int i = 0; i < count; ++i)
        appendDevice (text, list[i], i, count, vendorId, productId);

    if (list != nullptr)
        libusb_free_device_list (list, 1);

    return text;
}

// Pure text work with no state, so it can be called in any order. For index 1 of 3 the header ends
// in middleMark and the children's prefix in "┃ "; for index 2 of 3 they end in lastMark and two
// spaces.
juce::String treePrefix (int index, int count, const juce::String& prefix, bool header,
                   const juce::String& singleMark, const juce::String& middleMark, const juce::String& lastMark)
{
    if (header)
        return prefix + (count == 1 ? singleMark : (index == count - 1 ? lastMark : middleMark));

    // The marks play no part here: a single item counts as the last one, and since nothing follows
    // it, no vertical line runs past its children.
    return prefix + (index < count - 1 ? continuing : juce::String ("  "));
}

// The bytes 09 and 21 give " [ 09 21 ]". The leading space is part of the result, so callers
// append it directly behind a number.
juce::String hexBytesText (const juce::uint8* bytes, int length)
{
    // A null pointer counts as no bytes even when the length says otherwise.
    if (length <= 0 || bytes == nullptr)
        return {};

    juce::String text (" [ ");

    for (int i = 0; i < length; ++i)
        text << juce::String::formatted ("%02X ", bytes[i]);

    return text + "]";
}

juce::String attributesText (bool configuration, juce::uint8 attributes)
{
    if (configuration)
    {
        // The bits are tested one by one and their texts joined, so several can appear together:
        // 0x60 gives " , Self Powered , Remote Wakeup". With none of the three set the text is
        // empty.
        juce::String text;

        if ((attributes & 0x80) != 0)  text << "Bus Powered ";
        if ((attributes & 0x40) != 0)  text << " , Self Powered";
        if ((attributes & 0x20) != 0)  text << " , Remote Wakeup";

        return text;
    }

    // Both tables need exactly four entries, since each is indexed by a two-bit value masked to 0
    // to 3.
    static const char* const synchronisation[] = { "No Synchonisation , ", "Asynchronous , ", "Adaptive , ", "Synchronous , " };
    static const char* const usage[] = { "Data Endpoint ", "Feedback Endpoint ", "Explicit Feedback Data Endpoint ", "Reserved " };

    // The two lowest bits give the transfer type, and only the isochronous type goes on to read
    // the bits above. For 0x05 the type is 1, bits 2 and 3 give 1 and bits 4 and 5 give 0:
    // "Isochronous Asynchronous , Data Endpoint ".
    switch (attributes & 0x03)
    {
        case 0:  return " Control ";
        case 1:  return juce::String ("Isochronous ") + synchronisation[(attributes >> 2) & 0x03] + usage[(attributes >> 4) & 0x03];
        case 2:  return " Bulk ";
        default: return " Interrupt ";
    }
}

// Asks twice because the full length is known only from the descriptor's own header. The label
// comes back unchanged at the front, so the caller decides on indentation and wording.
juce::String msOsDescriptorText (const juce::String& label, libusb_device_handle* handle,
                           juce::uint8 requestType, juce::uint8 request, juce::uint16 index)
{
    if (handle == nullptr)
        return {};

    juce::uint8 buffer[msOsBufferSize] = {};

    // Negative values are libusb errors and 0 means no data; either way there is no header to take
    // a length from.
    if (libusb_control_transfer (handle, requestType, request, 0, index, buffer, 8, msOsTimeoutMs) < 1)
        return {};

    // The header's length field may claim anything: the buffer bounds the request.
    const auto claimed = (int) (juce::ByteOrder::littleEndianInt (buffer) & 0xffff);
    // A header starting 28 00 00 00 asks for 40 bytes; one that claims 0x2000, which is 8192, is
    // cut to 1024.
    const auto wanted = juce::jmin (claimed, msOsBufferSize);
    // Removes the header bytes of the first answer, so what is printed can come only from the
    // second.
    juce::zeromem (buffer, sizeof (buffer));

    const auto received = libusb_control_transfer (handle, requestType, request, 0, index,
                                                   buffer, (juce::uint16) wanted, msOsTimeoutMs);
    juce::String text (label);

    // A short answer prints no bytes at all rather than a part. An error is negative and wanted is
    // not, so an error never matches.
    if (received == wanted)
        for (int i = 0; i < wanted; ++i)
            text << juce::String::formatted ("%02X ", buffer[i]);

    return text + "\n";
}

// Shared by the report, which wants quotes, and the device listing, which wants the bare text.
juce::String stringDescriptorText (libusb_device_handle* handle, juce::uint8 index, bool quoted)
{
    // Index 0 is how a descriptor says it has no such string; in USB that index holds the language
    // table, not a text.
    if (index == 0 || handle == nullptr)
        return {};

    unsigned char buffer[stringBufferSize] = {};
    const auto length = libusb_get_string_descriptor_ascii (handle, index, buffer, (int) sizeof (buffer));

    // Returns before the quotes are added, so a missing text is empty in the quoted form too.
    if (length <= 0)
        return {};

    // The length libusb reports decides where the text ends, and the size of the buffer caps it.
    const auto text = juce::String::fromUTF8 ((const char*) buffer, juce::jmin (length, stringBufferSize));
    return quoted ? "\"" + text + "\"" : text;
}

int printConfigSummary (libusb_device_handle*, const libusb_config_descriptor* config)
{
    // A missing configuration prints nothing and still returns 0, so the result does not tell
    // whether anything was written.
    if (config == nullptr)
        return 0;

    std::printf ("\nInterface Descriptors: ");
    std::printf ("\n\tNumber of Interfaces : %d", config->bNumInterfaces);
    std::printf ("\n\tLength : %d", config->bLength);
    std::printf ("\n\tDesc_Type : %d", config->bDescriptorType);
    std::printf ("\n\tConfig_index : %d", config->iConfiguration);
    std::printf ("\n\tTotal length : %hu", config->wTotalLength);
    std::printf ("\n\tConfiguration Value  : %d", config->bConfigurationValue);
    std::printf ("\n\tConfiguration Attributes : %d", config->bmAttributes);
    std::printf ("\n\tMaxPower(mA) : %d\n", config->MaxPower);
    // Pushes the block out at once, even when standard output is buffered.
    std::fflush (stdout);
    return 0;
}
