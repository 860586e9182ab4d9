// The kit's USB descriptor report over the real libusb, with devices emulated by umockdev.

#include "UsbKitTestbed.h"
#include "BuildPaths.h"

#include "kit/usb/UsbDescriptorReport.h"

#include <gmock/gmock.h>

#include <fstream>
#include <sstream>

using juce::String;
using juce::StringArray;
using testing::HasSubstr;
using testing::Not;

namespace
{
    StringArray linesOf (const String& text)
    {
        return StringArray::fromLines (text);
    }

    // A file that cannot be opened gives an empty string, not an error, so callers have to check
    // for that before comparing. Binary mode keeps the bytes as stored, which an exact comparison
    // needs.
    std::string readExpected (const std::string& name)
    {
        std::ifstream file (std::string (buildpaths::umockdevFolder) + "/../expected/" + name, std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    }

    // The first call to watcher() creates the libusb context, so a test adds its devices before it
    // asks for a report. Leaving both ids at zero asks for details of every device.
    std::string report (VekLibUSBManager& watcher, juce::uint16 vendorId = 0, juce::uint16 productId = 0)
    {
        return watcher.describeUsbDevices (vendorId, productId).toStdString();
    }
}

class UsbDescriptorReportMockdev : public UsbKitTestbed {};

TEST_F (UsbDescriptorReportMockdev, OneDeviceGivesTheWholeTree)
{
    Device d;
    d.port = 2;
    d.configurations[0].attributes = 0xA0;
    auto& setting = d.configurations[0].interfaces[0].altSettings[0];
    setting.interfaceClass = 0x03;
    // The first byte, 0x09, is the descriptor's own length and must agree with the nine bytes
    // listed.
    setting.extra = { 0x09, 0x21, 0x11, 0x01, 0x00, 0x01, 0x22, 0x22, 0x00 };   // a HID class descriptor
    // Address 0x81 is endpoint 1 in the IN direction, and attributes 0x03 make it an interrupt
    // endpoint.
    setting.endpoints = { { 0x81, 0x03, 64, 1 } };
    add (d);

    const auto expected = readExpected ("single_device_report.txt");
    // Stops here when the expected file is missing, so that is not mistaken for a wrong report.
    ASSERT_FALSE (expected.empty());
    EXPECT_EQ (report (watcher()), expected);
}

TEST_F (UsbDescriptorReportMockdev, NoDeviceGivesTheRootAlone)
{
    EXPECT_EQ (report (watcher()), "\n[USB root]\n");
}

TEST_F (UsbDescriptorReportMockdev, TwoDevicesBranchAndIndentTheirChildren)
{
    add (withEndpoints ({ { 0x81, 0x02, 512, 0 } }, 1));
    add (withEndpoints ({ { 0x02, 0x02, 512, 0 } }, 2));

    const auto lines = linesOf (watcher().describeUsbDevices (0, 0));
    const auto first = lines.indexOf (String::fromUTF8 ("┣Device [0]"));
    const auto second = lines.indexOf (String::fromUTF8 ("┗Device [1]"));
    // indexOf matches whole lines and gives -1 when there is none, so this fails on a missing
    // header as well as on one at the very top, where the blank line and the root belong.
    ASSERT_GT (first, 0);
    // The + 1 demands at least one line between the two headers; without it the loop below could
    // pass by checking nothing. The next assertion does the same for the second device.
    ASSERT_GT (second, first + 1);
    ASSERT_GT (lines.size(), second + 1);

    // A sibling still follows the first device, so its children carry the vertical line on; those
    // of the last device are indented with blanks alone.
    for (int i = first + 1; i < second; ++i)
        EXPECT_TRUE (lines[i].startsWith (String::fromUTF8 ("┃ "))) << lines[i];

    for (int i = second + 1; i < lines.size(); ++i)
        EXPECT_TRUE (lines[i].isEmpty() || lines[i].startsWith ("  ")) << lines[i];
}

TEST_F (UsbDescriptorReportMockdev, IdFilterGivesDetailsOnlyToTheMatchingDevice)
{
    Device zeroProduct = withEndpoints ({}, 1);
    zeroProduct.productId = 0x0000;
    add (zeroProduct);
    add (withEndpoints ({}, 2));     // 0x1234 / 0x5678

    struct Case { juce::uint16 vendorId, productId; int detailed; const char* product; };
    // A zero product id is taken literally once a vendor is given: 0x1234 / 0x0000 details the
    // device whose product id really is zero, not both. Only zero for both ids lifts the filter.
    const Case cases[] = {
        { 0x1234, 0x0000, 1, "idProduct          : 0x0000" },
        { 0x1234, 0x5678, 1, "idProduct          : 0x5678" },
        { 0, 0, 2, "idVendor           : 0x1234" },
        { 0x9999, 0x0000, 0, "" },
    };

    for (const auto& c : cases)
    {
        const auto text = watcher().describeUsbDevices (c.vendorId, c.productId);
        EXPECT_TRUE (text.contains ("Device [0]") && text.contains ("Device [1]")) << "every device keeps its header";

        int detailed = 0;

        // Each detailed device is expected to print one idVendor line, so counting them counts the
        // devices shown in full.
        for (const auto& line : linesOf (text))
            if (line.contains ("idVendor"))
                ++detailed;

        EXPECT_EQ (detailed, c.detailed) << c.vendorId << "/" << c.productId;

        if (c.detailed > 0)
        {
            EXPECT_TRUE (text.contains (c.product)) << text;
        }
    }
}

TEST_F (UsbDescriptorReportMockdev, IsochronousEndpointAndConfigurationWithoutInterface)
{
    Device d = withEndpoints ({ { 0x83, 0x05, 192, 1 } });
    MockdevUsbDevice::Configuration bare;
    // A configuration starts out with an interface, which has to be removed to get the bare one.
    bare.interfaces.clear();
    d.configurations.push_back (bare);
    auto& device = add (d);

    const auto text = report (watcher());

    // 0x05 is 0000 0101 in binary: bits 0-1 are 01 (isochronous), bits 2-3 are 01 (asynchronous)
    // and bits 4-5 are 00 (data). The spaces around the comma and before the line end are part of
    // the expected text.
    EXPECT_THAT (text, HasSubstr ("bmAttributes     : 0x05 (0000 0101)Isochronous Asynchronous , Data Endpoint \n"));
    // The literal is split after the escape because the C of Config is a hex digit and would
    // otherwise be read as part of \xa3.
    EXPECT_THAT (text, HasSubstr ("  \xe2\x94\xa3""Config [0]\n"));
    EXPECT_THAT (text, HasSubstr ("  \xe2\x94\x97""Config [1]\n"));
    EXPECT_THAT (text, HasSubstr ("    \xe2\x94\x97\xe2\x94\x81\xe2\x94\x81 extra_length        : 0\n"))
        << "the second configuration has no interface: its last line closes the branch";
    EXPECT_THAT (text, HasSubstr ("  \xe2\x94\x83 \xe2\x94\xa3\xe2\x94\x81\xe2\x94\x81 extra_length        : 0\n"))
        << "the first one goes on with its interface";
    EXPECT_EQ (device.configurationsSet(), std::vector<int> { 2 }) << "each configuration is made active to be read";
}

TEST_F (UsbDescriptorReportMockdev, MicrosoftOsDescriptorsShowWhatTheDeviceAnswers)
{
    // Extended compatible-id descriptor: 16-byte header and one 24-byte function section.
    MockdevUsbDevice::Bytes compatibleId (40, 0);
    // The total length, 16 + 24, in the low byte of a little-endian field; the zero fill supplies
    // its other bytes.
    compatibleId[0] = 40;
    compatibleId[4] = 0x00, compatibleId[5] = 0x04;     // bcdVersion 1.00, wIndex 4
    compatibleId[8] = 1;
    const char winusb[] = "WINUSB";
    // Offset 18 is the 16-byte header plus the two bytes that open the function section. Six
    // characters are copied without the terminator, and the zero fill pads the rest of the field.
    std::copy (winusb, winusb + 6, compatibleId.begin() + 18);

    // A descriptor longer than the receive buffer: only what fits is asked for and shown.
    MockdevUsbDevice::Bytes overlong (2000, 0x5A);
    // The length field says 0x07D0, low byte first, which is 2000 and so agrees with the real
    // size.
    overlong[0] = 0xD0, overlong[1] = 0x07, overlong[2] = 0, overlong[3] = 0;
    std::string firstKiB;

    // Every byte is printed as two hex digits and a space, so the expected line also ends in a
    // space before its line break.
    for (size_t i = 0; i < 1024; ++i)
        firstKiB += String::formatted ("%02X ", overlong[i]).toStdString();

    const std::string label = "\xe2\x94\xa3\xe2\x94\x81\xe2\x94\x81 WINUSB Compatible  :";
    std::string allBytes;

    for (auto b : compatibleId)
        allBytes += String::formatted ("%02X ", b).toStdString();

    struct Case { const char* name; MockdevUsbDevice::Bytes answer; bool headerOnly; std::string expectedLine; };
    // An empty expectedLine means that no WINUSB line may appear at all. A device that answers
    // with the header alone still gets its label, with no bytes after it.
    const Case cases[] = {
        { "whole", compatibleId, false, label + allBytes + "\n" },
        { "header only", compatibleId, true, label + "\n" },
        { "longer than the buffer", overlong, false, label + firstKiB + "\n" },
        { "none", {}, false, "" },
    };

    // One device per case, told apart by product id.
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        // Ports and product ids both run from 1 to 4, so no two devices share a port and no
        // product id is zero.
        Device d = withEndpoints ({}, (int) i + 1);
        d.productId = (juce::uint16) (i + 1);
        d.compatibleId = cases[i].answer;
        d.compatibleIdHeaderOnly = cases[i].headerOnly;
        add (d);
    }

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.name);
        // All the devices are present at once; the id filter leaves details for one, so any WINUSB
        // text found belongs to this case.
        const auto text = report (watcher(), 0x1234, (juce::uint16) (i + 1));

        if (c.expectedLine.empty())
        {
            EXPECT_THAT (text, Not (HasSubstr ("WINUSB")));
        }
        else
        {
            EXPECT_THAT (text, HasSubstr (c.expectedLine));
        }

        EXPECT_THAT (text, Not (HasSubstr ("WINUSB GUID"))) << "the device has no extended properties";
    }
}

TEST_F (UsbDescriptorReportMockdev, MicrosoftOsStringAndMissingStringsInTheirLines)
{
    Device d = withEndpoints ({});
    // Index 0xEE is the 238 shown in the report. Index 2 has no entry, so the product line keeps
    // its number but gets no quoted text.
    d.strings = { { 1, "ProbeCorp" }, { 0xEE, "MSFT100!" } };   // product and serial cannot be read
    d.iSerialNumber = 0;
    add (d);

    const auto text = report (watcher());

    EXPECT_THAT (text, HasSubstr ("\xe2\x94\xa3\xe2\x94\x81\xe2\x94\x81 WINUSB String      : 238 \"MSFT100!\"\n"));
    EXPECT_THAT (text, HasSubstr ("iManufacturer      : 1 \"ProbeCorp\"\n"));
    EXPECT_THAT (text, HasSubstr ("iProduct           : 2 \n"));
    EXPECT_THAT (text, HasSubstr ("iSerialNumber      : 0 \n"));
}

TEST_F (UsbDescriptorReportMockdev, DeviceThatCannotBeOpenedKeepsItsHeaderOnly)
{
    Device d = withEndpoints ({});
    d.openable = false;
    add (d);

    // A lone device is drawn with a plain horizontal stroke, not with the branch signs used when
    // there are several.
    EXPECT_EQ (report (watcher()), "\n[USB root]\n\xe2\x94\x81""Device [0]\n");
}

TEST_F (UsbDescriptorReportMockdev, ConfigSummaryGoesToStandardOutput)
{
    Device d = withEndpoints ({ { 0x81, 0x02, 512, 0 } });
    d.configurations[0].attributes = 0xC0;
    d.configurations[0].maxPower = 250;
    add (d);

    libusb_device** list = nullptr;
    // context() creates the watcher here, after the device was added, so libusb lists exactly that
    // one.
    ASSERT_EQ (libusb_get_device_list (context(), &list), 1);
    libusb_config_descriptor* config = nullptr;
    ASSERT_EQ (libusb_get_config_descriptor (list[0], 0, &config), LIBUSB_SUCCESS);

    testing::internal::CaptureStdout();
    EXPECT_EQ (printConfigSummary (nullptr, config), 0);
    // The total length of 25 is 9 bytes of configuration, 9 of interface and 7 for the single
    // endpoint; 192 is 0xC0 in decimal.
    EXPECT_EQ (testing::internal::GetCapturedStdout(),
               "\nInterface Descriptors: "
               "\n\tNumber of Interfaces : 1"
               "\n\tLength : 9"
               "\n\tDesc_Type : 2"
               "\n\tConfig_index : 0"
               "\n\tTotal length : 25"
               "\n\tConfiguration Value  : 1"
               "\n\tConfiguration Attributes : 192"
               "\n\tMaxPower(mA) : 250\n");

    // Both are released before TearDown deletes the watcher that owns the libusb context; the 1
    // also drops the references held on the listed devices.
    libusb_free_config_descriptor (config);
    libusb_free_device_list (list, 1);
}
