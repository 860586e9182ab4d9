/*
 * Builds emulated USB HID devices for the tests by writing umockdev device records and loading
 * them into a testbed. A device is a chain of hidraw node, HID device, USB interface and USB
 * device, and interfaces on the same port share the last of these. The added paths are remembered
 * parents first, and removal walks that list backwards to take children before parents. The list
 * of used ports decides whether a USB device must still be declared, so adding and removing both
 * keep it up to date. Outside an emulated environment the constructor records a test failure, and
 * adding or removing does nothing.
 */
#include "MockdevTestbed.h"

#include <gtest/gtest.h>
#include <umockdev.h>

#include <algorithm>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <cstdio>
#include <fstream>

// Hex text, two digits per byte, in the form a record's report_descriptor takes. Tests use it to
// mark the interface that must be picked as the update target, so a change here changes which one
// is chosen.
const char* const MockdevTestbed::updateModeReportDescriptor =
    "0600FF0901A1010920150026FF007508954081020921150026FF00750895409102C0";

namespace
{
    // The digit count is a minimum: 0x1F with 4 digits gives 001F, while a longer value is not
    // cut. The 16 characters hold any 32-bit value, as long as at most 15 digits are asked for.
    std::string hex (unsigned value, int digits)
    {
        char text[16];
        std::snprintf (text, sizeof (text), "%0*X", digits, value);
        return text;
    }

    std::string lowerHex (unsigned value, int digits)
    {
        char text[16];
        std::snprintf (text, sizeof (text), "%0*x", digits, value);
        return text;
    }

    /// The HIDIOCGRDESCSIZE answer: the descriptor's byte count as a little-endian 32-bit int.
    std::string descriptorSizeRecord (const std::string& node, size_t descriptorBytes)
    {
        // Goes from the lowest byte to the highest: a descriptor of 34 bytes, 0x22, becomes
        // 22000000.
        std::string sizeHex;

        for (int i = 0; i < 4; ++i)
            sizeHex += hex ((unsigned) ((descriptorBytes >> (8 * i)) & 0xff), 2);

        return "@DEV " + node + "\nHIDIOCGRDESCSIZE 0 " + sizeHex + "\n";
    }
}

MockdevTestbed::MockdevTestbed()
{
    testbed = umockdev_testbed_new();
    mocked = umockdev_in_mock_environment();

    // This failure is not fatal and a constructor cannot stop the test, so a test must check
    // isMocked() itself before it goes on.
    if (! mocked)
        ADD_FAILURE() << "Not running in a umockdev environment: start the test with "
                         "LD_PRELOAD=libumockdev-preload.so.0 (CTest does), or under umockdev-wrapper.";
}

MockdevTestbed::~MockdevTestbed()
{
    if (testbed != nullptr)
        g_object_unref (testbed);
}

// Loads the records and then notes their paths for removeDevice. Records that umockdev rejects add
// nothing to the list.
bool MockdevTestbed::addFromString (const std::string& records)
{
    if (! mocked)
        return false;

    GError* error = nullptr;

    if (! umockdev_testbed_add_from_string (testbed, records.c_str(), &error))
    {
        ADD_FAILURE() << "umockdev rejected the device records: "
                      << (error != nullptr ? error->message : "?") << "\n" << records;
        g_clear_error (&error);
        return false;
    }

    // Records run from the child to its parents; remember them parents first.
    std::vector<std::string> syspaths;
    size_t pos = 0;

    while ((pos = records.find ("P: ", pos)) != std::string::npos)
    {
        // Only a "P: " at the start of a line opens a record. The same letters inside a value,
        // such as a product name, are passed over.
        if (pos == 0 || records[pos - 1] == '\n')
        {
            const auto end = records.find ('\n', pos);
            syspaths.push_back ("/sys" + records.substr (pos + 3, end - pos - 3));
        }

        // Steps over this match, since find would otherwise return the same position for ever.
        pos += 3;
    }

    // Paths already known are skipped, so a parent named again in later records is listed once and
    // keeps its place before its children.
    for (auto it = syspaths.rbegin(); it != syspaths.rend(); ++it)
        if (std::find (added.begin(), added.end(), *it) == added.end())
            added.push_back (*it);

    return true;
}

// Writes the records from the node up to the USB device, loads them, then gives the node the ioctl
// answer it needs to be opened. The result is filled only at the very end, so an empty node name
// tells the caller that some step failed.
MockdevTestbed::AddedHidraw MockdevTestbed::addHidraw (const HidrawDevice& d)
{
    AddedHidraw result;

    if (! mocked)
        return result;

    // An explicit port also moves the automatic count on: after port 5 the next free choice is 6,
    // while asking for port 2 later leaves it at 6.
    const auto port = d.port > 0 ? d.port : nextPort;
    nextPort = std::max (nextPort, port + 1);
    // On a port already in use the USB device stands already, so only the new interface is
    // described. The texts, serial and release number of the first call stay in force there.
    const auto newPort = std::find (usedPorts.begin(), usedPorts.end(), port) == usedPorts.end();

    // The number is used up even when the add fails, and a removal does not give it back, so a
    // node name is not handed out twice by one testbed.
    const auto minor = nextHidraw++;
    const auto hidrawName = "hidraw" + std::to_string (minor);
    const auto node = "/dev/" + hidrawName;

    const auto vid = hex (d.vendorId, 4);
    const auto pid = hex (d.productId, 4);
    const auto usbDevice = "/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string (port);
    const auto usbInterface = usbDevice + "/1-" + std::to_string (port) + ":1." + std::to_string (d.interfaceNumber);
    const auto hidDevice = usbInterface + "/0003:" + vid + ":" + pid + "." + hex ((unsigned) minor + 1, 4);
    const auto hidraw = hidDevice + "/hidraw/" + hidrawName;

    const auto name = d.manufacturer.value_or ("") + " " + d.product.value_or ("");

    std::string records;
    // In these records a backslash followed by n is part of an attribute's value, the newline
    // sysfs puts at its end. A real newline ends the line, and an empty line ends the record.
    records += "P: " + hidraw + "\n"
               "N: " + hidrawName + "\n"
               "E: DEVNAME=" + node + "\n"
               "E: MAJOR=240\n"
               "E: MINOR=" + std::to_string (minor) + "\n"
               "E: SUBSYSTEM=hidraw\n"
               "A: dev=240:" + std::to_string (minor) + "\\n\n"
               "L: device=../../../0003:" + vid + ":" + pid + "." + hex ((unsigned) minor + 1, 4) + "\n\n";

    records += "P: " + hidDevice + "\n"
               "E: DRIVER=hid-generic\n"
               "E: HID_ID=0003:0000" + vid + ":0000" + pid + "\n"
               "E: HID_NAME=" + name + "\n"
               "E: HID_PHYS=usb-0000:00:14.0-" + std::to_string (port) + "/input" + std::to_string (d.interfaceNumber) + "\n"
               "E: HID_UNIQ=" + d.serial + "\n"
               "E: MODALIAS=hid:b0003g0001v0000" + vid + "p0000" + pid + "\n"
               "E: SUBSYSTEM=hid\n"
               "H: report_descriptor=" + d.reportDescriptorHex + "\n\n";

    // Written without leading zeros: 0x0483, 0x5750 and 0x0210 give 483/5750/210.
    const auto usbProduct = lowerHex (d.vendorId, 1) + "/" + lowerHex (d.productId, 1) + "/" + lowerHex (d.releaseNumber, 1);

    records += "P: " + usbInterface + "\n"
               "E: DEVTYPE=usb_interface\n"
               "E: DRIVER=usbhid\n"
               "E: PRODUCT=" + usbProduct + "\n"
               "E: INTERFACE=3/0/0\n"
               "E: SUBSYSTEM=usb\n"
               "A: bInterfaceClass=03\\n\n"
               "A: bInterfaceNumber=" + hex ((unsigned) d.interfaceNumber, 2) + "\\n\n"
               "A: bNumEndpoints=02\\n\n";

    if (newPort)
    {
        // The interface record above ends without an empty line, so this one begins with a newline
        // to separate the two.
        records += "\nP: " + usbDevice + "\n"
                   "E: DEVTYPE=usb_device\n"
                   "E: DRIVER=usb\n"
                   "E: PRODUCT=" + usbProduct + "\n"
                   "E: BUSNUM=001\n"
                   "E: DEVNUM=" + hex ((unsigned) port + 1, 3) + "\n"
                   "E: SUBSYSTEM=usb\n"
                   "A: idVendor=" + lowerHex (d.vendorId, 4) + "\\n\n"
                   "A: idProduct=" + lowerHex (d.productId, 4) + "\\n\n"
                   "A: bcdDevice=" + hex (d.releaseNumber, 4) + "\\n\n";

        // A missing text leaves the whole line out, so the device has no such attribute instead of
        // an empty one.
        if (d.manufacturer)  records += "A: manufacturer=" + *d.manufacturer + "\\n\n";
        if (d.product)       records += "A: product=" + *d.product + "\\n\n";

        records += "A: serial=" + d.serial + "\\n\n"
                   "A: busnum=1\\n\n"
                   "A: devpath=" + std::to_string (port) + "\\n\n"
                   "A: devnum=" + std::to_string (port + 1) + "\\n\n";
    }

    if (! addFromString (records))
        return result;

    // Marked only once the records are loaded. After a failed add, the next call for this port
    // still describes the USB device.
    if (newPort)
        usedPorts.push_back (port);

    // hid_open_path only accepts a node that answers HIDIOCGRDESCSIZE.
    gchar* root = umockdev_testbed_get_root_dir (testbed);
    const auto ioctlFile = std::string (root) + "/" + hidrawName + ".ioctl";
    g_free (root);

    // The temporary stream is closed at the end of this statement, so the file is complete before
    // umockdev reads it below. Two hex digits make one byte, hence the halved length.
    std::ofstream (ioctlFile) << descriptorSizeRecord (node, d.reportDescriptorHex.size() / 2);

    GError* error = nullptr;

    if (! umockdev_testbed_load_ioctl (testbed, node.c_str(), ioctlFile.c_str(), &error))
    {
        ADD_FAILURE() << "umockdev could not load the ioctl record of " << node << ": "
                      << (error != nullptr ? error->message : "?");
        g_clear_error (&error);
        return result;
    }

    result.node = node;
    result.hidrawSyspath = "/sys" + hidraw;
    result.usbDeviceSyspath = "/sys" + usbDevice;
    result.port = port;
    return result;
}

int MockdevTestbed::deviceFd (const std::string& node) const
{
    return mocked ? umockdev_testbed_get_dev_fd (testbed, node.c_str()) : -1;
}

// Removes a device with everything below it, then forgets the paths and ports so that the same
// port can be filled again.
void MockdevTestbed::removeDevice (const std::string& syspath)
{
    if (! mocked)
        return;

    std::vector<std::string> below;

    // The slash keeps neighbours apart: without it, removing 1-1 would also take 1-10.
    for (const auto& p : added)
        if (p == syspath || p.rfind (syspath + "/", 0) == 0)
            below.push_back (p);

    // A path not on the list is still tried. It goes to the front because the loops run backwards,
    // so it is removed last.
    if (std::find (below.begin(), below.end(), syspath) == below.end())
        below.insert (below.begin(), syspath);

    // Children were added after their parents: announce and remove them first.
    for (auto it = below.rbegin(); it != below.rend(); ++it)
        umockdev_testbed_uevent (testbed, it->c_str(), "remove");

    // A second pass, so that every remove event goes out while the sysfs entries it describes
    // still exist.
    for (auto it = below.rbegin(); it != below.rend(); ++it)
        umockdev_testbed_remove_device (testbed, it->c_str());

    // A port is free again only when its USB device itself is gone. If just one interface was
    // removed, the device remains and must not be declared a second time. The path here must be
    // spelled as addHidraw builds it.
    usedPorts.erase (std::remove_if (usedPorts.begin(), usedPorts.end(), [&] (int port)
                                     {
                                         const auto usbDevice = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string (port);
                                         return std::find (below.begin(), below.end(), usbDevice) != below.end();
                                     }),
                     usedPorts.end());

    added.erase (std::remove_if (added.begin(), added.end(), [&] (const std::string& p)
                                 { return std::find (below.begin(), below.end(), p) != below.end(); }),
                 added.end());
}

// Gathers what the program wrote until at least the wanted size is there or the time is up, so the
// result can be shorter. It can also be longer, because each read takes up to 4096 bytes whatever
// is still missing.
std::vector<std::uint8_t> MockdevTestbed::collectWritten (int fd, std::size_t size, std::chrono::seconds limit)
{
    std::vector<std::uint8_t> bytes;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::uint8_t buffer[4096];

    while (bytes.size() < size && std::chrono::steady_clock::now() < deadline)
    {
        pollfd p { fd, POLLIN, 0 };

        if (poll (&p, 1, 20) <= 0 || (p.revents & POLLIN) == 0)
        {
            // On a hang-up poll returns at once, so a short sleep is needed. After a plain timeout
            // the 20 ms have already passed.
            if ((p.revents & POLLHUP) != 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));

            continue;
        }

        const auto n = ::read (fd, buffer, sizeof (buffer));

        if (n > 0)
            bytes.insert (bytes.end(), buffer, buffer + n);
    }

    return bytes;
}
