/*
 * Emulates one USB device for libusb by filling a umockdev testbed with sysfs records and
 * answering the ioctls sent to its usbfs node. The constructor attaches the handler and then adds
 * the records, whose binary descriptors are built from the Description. Each ioctl then arrives in
 * handle, which either completes it at once or passes it to submit or reap. A submitted URB is
 * answered immediately, but the result waits in the pending list until the program reaps it. The
 * queues and logs are shared between the thread that brings the requests and the test that reads
 * them, so one mutex guards them.
 */
#include "MockdevUsbDevice.h"

#include <gtest/gtest.h>
#include <umockdev.h>

#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace
{
    using Bytes = MockdevUsbDevice::Bytes;

    // Bounds the memory a long transfer test takes: outCount goes on counting after outStart has
    // reached this size.
    constexpr size_t keptOutBytes = 64 * 1024;
    constexpr std::uint8_t inFill = 0xA5;

    // Appends the low byte first, the order USB descriptors use: 0x1234 becomes 34 12. Bits above
    // the lower 16 are dropped.
    void add16 (Bytes& b, unsigned value)
    {
        b.push_back ((std::uint8_t) (value & 0xff));
        b.push_back ((std::uint8_t) ((value >> 8) & 0xff));
    }

    // Two digits per byte without separators, so { 0x12, 0x01 } gives "1201", the form the "H:"
    // record needs for a binary attribute.
    std::string hexText (const Bytes& bytes)
    {
        std::string text;
        char digits[3];

        for (auto b : bytes)
        {
            std::snprintf (digits, sizeof (digits), "%02X", b);
            text += digits;
        }

        return text;
    }

    // The format must hold exactly one unsigned conversion, and the result is cut at 31
    // characters. "%03u" with 3 gives "003".
    std::string formatted (const char* format, unsigned value)
    {
        char text[32];
        std::snprintf (text, sizeof (text), format, value);
        return text;
    }

    // Builds the interface and endpoint descriptors first, because the header in front of them
    // carries the length of the whole block. One interface with one setting and two endpoints
    // gives 9 + 9 + 2 * 7 = 32 bytes.
    Bytes configurationDescriptor (const MockdevUsbDevice::Configuration& c, int value)
    {
        Bytes body;

        for (size_t k = 0; k < c.interfaces.size(); ++k)
        {
            const auto& interface = c.interfaces[k];

            for (size_t a = 0; a < interface.altSettings.size(); ++a)
            {
                const auto& s = interface.altSettings[a];
                // The positions in the two vectors become the interface number and the alternate
                // setting number, so both are numbered from 0 without gaps.
                body.insert (body.end(), { 9, 4, (std::uint8_t) k, (std::uint8_t) a, (std::uint8_t) s.endpoints.size(),
                                           s.interfaceClass, s.interfaceSubClass, s.interfaceProtocol, s.iInterface });
                body.insert (body.end(), s.extra.begin(), s.extra.end());

                for (const auto& e : s.endpoints)
                {
                    body.insert (body.end(), { 7, 5, e.address, e.attributes });
                    add16 (body, e.maxPacketSize);
                    body.push_back (e.interval);
                }
            }
        }

        Bytes d { 9, 2 };
        add16 (d, (unsigned) (9 + body.size()));
        // Counts interfaces, not alternate settings: an interface with two settings adds two
        // descriptors to the body but only one here.
        d.insert (d.end(), { (std::uint8_t) c.interfaces.size(), (std::uint8_t) value, c.iConfiguration,
                             c.attributes, c.maxPower });
        d.insert (d.end(), body.begin(), body.end());
        return d;
    }

    /// A string descriptor: length, type 3, UTF-16LE text (the test strings are ASCII).
    Bytes stringDescriptor (const std::string& text)
    {
        // The length is a single byte, so a text may have at most 126 characters (2 + 2 * 126 =
        // 254). "SN123" gives 12.
        Bytes d { (std::uint8_t) (2 + 2 * text.size()), 3 };

        for (auto c : text)
            add16 (d, (unsigned char) c);

        return d;
    }
}

//==============================================================================
struct MockdevUsbDevice::PendingUrb
{
    // Both references belong to this struct from submit until reap or the destructor releases
    // them.
    UMockdevIoctlData* urb = nullptr;
    UMockdevIoctlData* buffer = nullptr;
    // Zero or a negative errno value. It is kept here until reap copies it into the URB, so that a
    // discard can still change the outcome of a URB that was already answered.
    int status = 0;
    int actualLength = 0;
};

// Concatenates the 18-byte device descriptor and the configurations in index order, which is the
// layout of the sysfs "descriptors" file that libusb parses.
Bytes MockdevUsbDevice::descriptors (const Description& d)
{
    Bytes bytes { 18, 1 };
    add16 (bytes, d.bcdUSB);
    bytes.insert (bytes.end(), { d.deviceClass, 0, 0, d.maxPacketSize0 });
    add16 (bytes, d.vendorId);
    add16 (bytes, d.productId);
    add16 (bytes, d.bcdDevice);
    bytes.insert (bytes.end(), { d.iManufacturer, d.iProduct, d.iSerialNumber, (std::uint8_t) d.configurations.size() });

    for (size_t c = 0; c < d.configurations.size(); ++c)
    {
        // Configuration values start at 1, because USB uses 0 for "not configured". Index 0
        // therefore has value 1.
        const auto config = configurationDescriptor (d.configurations[c], (int) c + 1);
        bytes.insert (bytes.end(), config.begin(), config.end());
    }

    return bytes;
}

MockdevUsbDevice::MockdevUsbDevice (MockdevTestbed& t, const Description& d)
    : testbed (t), description (d), driverBound (d.kernelDriverBound)
{
    // The handler stays null in this case, which is also what makes the destructor skip the
    // detach.
    if (! testbed.isMocked())
        return;

    GError* error = nullptr;

    if (description.openable)
    {
        // The node answers through the handler; it must exist before the device is added.
        handler = umockdev_ioctl_base_new();
        // The signal carries a plain pointer to this object, so the object must stay at its
        // address while the node is attached.
        g_signal_connect (handler, "handle-ioctl", G_CALLBACK (handleIoctl), this);

        // A failure is recorded for the running test, but construction goes on and the records are
        // still added.
        if (! umockdev_testbed_attach_ioctl (testbed.get(), node().c_str(), handler, &error))
        {
            ADD_FAILURE() << "umockdev could not attach to " << node() << ": " << (error != nullptr ? error->message : "?");
            g_clear_error (&error);
        }
    }

    // The address follows from the port: port 2 gives address 3, node name "003" and minor number
    // 2. The same values must appear in the properties and attributes below, since libusb finds
    // the device through them.
    const auto address = (unsigned) description.port + 1;
    const auto number = formatted ("%03u", address);
    // The record's path is relative to the sysfs mount, so the leading "/sys" is cut off.
    std::string records = "P: " + syspath().substr (4) + "\n";

    // libusb lists only devices with a node name. A device it may not open has a node that
    // refuses to open: a folder, since root may open any file (a missing node would make
    // libusb drop the device as unplugged).
    if (description.openable)
        records += "N: bus/usb/001/" + number + "\n";

    // In the "A:" lines the escaped \\n is part of the attribute's value, as sysfs values end in a
    // newline, while the real \n ends the record line. Configuration 1 starts as the active one,
    // even when the device has several.
    records += "E: DEVNAME=/dev/bus/usb/001/" + number + "\n"
               "E: DEVTYPE=usb_device\n"
               "E: DRIVER=usb\n"
               "E: PRODUCT=" + formatted ("%x", description.vendorId) + "/" + formatted ("%x", description.productId)
                             + "/" + formatted ("%x", description.bcdDevice) + "\n"
               "E: TYPE=0/0/0\n"
               "E: BUSNUM=001\n"
               "E: DEVNUM=" + number + "\n"
               "E: MAJOR=189\n"
               "E: MINOR=" + std::to_string (address - 1) + "\n"
               "E: SUBSYSTEM=usb\n"
               "A: busnum=1\\n\n"
               "A: devnum=" + std::to_string (address) + "\\n\n"
               "A: speed=480\\n\n"
               "A: idVendor=" + formatted ("%04x", description.vendorId) + "\\n\n"
               "A: idProduct=" + formatted ("%04x", description.productId) + "\\n\n"
               "A: bConfigurationValue=1\\n\n"
               "A: bNumConfigurations=" + std::to_string (description.configurations.size()) + "\\n\n"
               "A: dev=189:" + std::to_string (address - 1) + "\\n\n"
               "H: descriptors=" + hexText (descriptors (description)) + "\n";

    testbed.addFromString (records);

    if (! description.openable)
    {
        // The testbed's root directory is a string the caller owns. The folder is made below it,
        // where the preloaded library looks up the node's path.
        gchar* root = umockdev_testbed_get_root_dir (testbed.get());
        const auto folder = std::string (root) + node();
        g_free (root);
        g_mkdir_with_parents (folder.c_str(), 0755);
    }
}

// Uses the testbed to detach, so the testbed must outlive this object. What is left in the pending
// list are URBs that were submitted but never reaped; their references are released here.
MockdevUsbDevice::~MockdevUsbDevice()
{
    if (handler != nullptr)
    {
        umockdev_testbed_detach_ioctl (testbed.get(), node().c_str(), nullptr);
        g_object_unref (handler);
    }

    for (auto* p : pending)
    {
        g_object_unref (p->buffer);
        g_object_unref (p->urb);
        delete p;
    }
}

// Attaching, detaching and the folder of a device that cannot be opened all take their path from
// here, so they agree on the node.
std::string MockdevUsbDevice::node() const
{
    return "/dev/bus/usb/001/" + formatted ("%03u", (unsigned) description.port + 1);
}

// Uses the port and not the address: port 2 is "1-2" here, while its node ends in "003".
std::string MockdevUsbDevice::syspath() const
{
    return "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string (description.port);
}

// Appends behind what is already queued; reads take from the front, so the order of the bytes is
// kept.
void MockdevUsbDevice::queueIn (const Bytes& bytes)
{
    const std::lock_guard<std::mutex> lock (mutex);
    inQueue.insert (inQueue.end(), bytes.begin(), bytes.end());
}

// These getters return copies made under the lock, so a test may look at the result while further
// requests arrive.
std::uint64_t MockdevUsbDevice::bulkOutByteCount() const                { const std::lock_guard<std::mutex> l (mutex); return outCount; }
Bytes MockdevUsbDevice::firstBulkOutBytes() const                       { const std::lock_guard<std::mutex> l (mutex); return outStart; }
std::vector<int> MockdevUsbDevice::configurationsSet() const            { const std::lock_guard<std::mutex> l (mutex); return configurations; }
std::vector<int> MockdevUsbDevice::interfacesClaimed() const            { const std::lock_guard<std::mutex> l (mutex); return claimed; }
std::vector<std::pair<int, int>> MockdevUsbDevice::altSettingsSet() const { const std::lock_guard<std::mutex> l (mutex); return altSettings; }
bool MockdevUsbDevice::isKernelDriverBound() const                      { const std::lock_guard<std::mutex> l (mutex); return driverBound; }

//==============================================================================
int MockdevUsbDevice::handleIoctl (UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self)
{
    // TRUE tells umockdev that the request was taken. Each path of handle that returns true has
    // completed the client; the paths that return false have not.
    return static_cast<MockdevUsbDevice*> (self)->handle (client) ? TRUE : FALSE;
}

namespace
{
    /// The ioctl's argument as a `T` in a local copy that is written back on completion.
    template <typename T>
    T* argument (UMockdevIoctlData* arg, UMockdevIoctlData** holder)
    {
        *holder = umockdev_ioctl_data_resolve (arg, 0, sizeof (T), nullptr);
        // The pointer leads into the holder's data, so it is valid only while the caller keeps the
        // holder's reference.
        return *holder != nullptr ? reinterpret_cast<T*> ((*holder)->data) : nullptr;
    }
}

// Starts from success, so a request that needs no answer just breaks out of the switch. Cases that
// refuse set result to -1 together with an errno value. Submit and reap complete the client
// themselves and therefore return directly.
bool MockdevUsbDevice::handle (UMockdevIoctlClient* client)
{
    const auto request = umockdev_ioctl_client_get_request (client);
    auto* arg = umockdev_ioctl_client_get_arg (client);
    UMockdevIoctlData* data = nullptr;
    long result = 0;
    int error = 0;

    switch (request)
    {
        case USBDEVFS_GET_CAPABILITIES:
            // Without the size flag libusb cuts large bulk transfers into smaller URBs.
            if (auto* caps = argument<std::uint32_t> (arg, &data))
                *caps = USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
            break;

        case USBDEVFS_CLAIMINTERFACE:
            if (auto* number = argument<unsigned int> (arg, &data))
            {
                // Logs each claim in order, repeated ones too. Releasing an interface does not
                // take its entry out again.
                const std::lock_guard<std::mutex> lock (mutex);
                claimed.push_back ((int) *number);
            }
            break;

        case USBDEVFS_SETCONFIGURATION:
            if (auto* value = argument<unsigned int> (arg, &data))
            {
                {
                    // The lock ends with this inner block, before the testbed is called, so the
                    // mutex is not held while umockdev changes the attribute.
                    const std::lock_guard<std::mutex> lock (mutex);
                    configurations.push_back ((int) *value);
                }

                // Keeps sysfs in step with the request, since the active configuration is read
                // from this attribute.
                umockdev_testbed_set_attribute (testbed.get(), syspath().c_str(), "bConfigurationValue",
                                                (std::to_string (*value) + "\n").c_str());
            }
            break;

        case USBDEVFS_SETINTERFACE:
            if (auto* setting = argument<usbdevfs_setinterface> (arg, &data))
            {
                const std::lock_guard<std::mutex> lock (mutex);
                altSettings.emplace_back ((int) setting->interface, (int) setting->altsetting);
            }
            break;

        case USBDEVFS_GETDRIVER:
            if (auto* driver = argument<usbdevfs_getdriver> (arg, &data))
            {
                const std::lock_guard<std::mutex> lock (mutex);

                // One flag stands for the whole device, whichever interface is asked about.
                // ENODATA is how usbfs says that no driver is bound.
                if (driverBound)
                    std::strcpy (driver->driver, "usbhid");
                else
                    result = -1, error = ENODATA;
            }
            break;

        case USBDEVFS_IOCTL:
            if (auto* command = argument<usbdevfs_ioctl> (arg, &data))
            {
                const std::lock_guard<std::mutex> lock (mutex);

                // The first disconnect clears the flag and succeeds; a second one gets ENODATA.
                // Other codes succeed and change nothing.
                if (command->ioctl_code == (int) USBDEVFS_DISCONNECT && driverBound)
                    driverBound = false;
                else if (command->ioctl_code == (int) USBDEVFS_DISCONNECT)
                    result = -1, error = ENODATA;
            }
            break;

        // Accepted without effect: a reset leaves the IN queue, the pending URBs and the logs as
        // they are.
        case USBDEVFS_RELEASEINTERFACE:
        case USBDEVFS_CLEAR_HALT:
        case USBDEVFS_RESET:
        case USBDEVFS_RESETEP:
            break;

        case USBDEVFS_SUBMITURB:
            return submit (client, arg);

        case USBDEVFS_REAPURB:
        // Both forms behave alike here, so the blocking one does not wait either when nothing is
        // pending.
        case USBDEVFS_REAPURBNDELAY:
            reap (client, arg);
            return true;

        case USBDEVFS_DISCARDURB:
        {
            const std::lock_guard<std::mutex> lock (mutex);
            // The argument is the URB's address in the program's memory, which is compared with
            // the address each pending URB was resolved from.
            const auto address = *reinterpret_cast<gulong*> (arg->data);
            const auto found = std::find_if (pending.begin(), pending.end(),
                                             [address] (PendingUrb* p) { return p->urb->client_addr == address; });

            // A discarded URB stays in the list and must still be reaped, now with -ENOENT and no
            // data, which is how usbfs hands back a cancelled URB. One that was already reaped is
            // not found and gives EINVAL.
            if (found != pending.end())
                (*found)->status = -ENOENT, (*found)->actualLength = 0;
            else
                result = -1, error = EINVAL;

            break;
        }

        default:
            return false;
    }

    if (data != nullptr)
        g_object_unref (data);

    umockdev_ioctl_client_complete (client, result, error);
    return true;
}

// Works out the complete answer before the ioctl returns; only its delivery is left to reap. On
// success the new PendingUrb owns both resolved blocks.
bool MockdevUsbDevice::submit (UMockdevIoctlClient* client, UMockdevIoctlData* arg)
{
    auto* urbData = umockdev_ioctl_data_resolve (arg, 0, sizeof (usbdevfs_urb), nullptr);

    if (urbData == nullptr)
        return false;

    auto* urb = reinterpret_cast<usbdevfs_urb*> (urbData->data);
    // A negative length would turn into a huge size in the cast, so it is raised to 0 first.
    auto* buffer = umockdev_ioctl_data_resolve (urbData, offsetof (usbdevfs_urb, buffer),
                                                (gsize) std::max (urb->buffer_length, 0), nullptr);

    if (buffer == nullptr)
    {
        g_object_unref (urbData);
        return false;
    }

    auto* p = new PendingUrb { urbData, buffer };
    auto* bytes = buffer->data;
    const auto length = urb->buffer_length;

    // A control URB's buffer starts with the 8-byte setup packet and the data follows it: a
    // 72-byte buffer leaves room for 64. Other URB types and shorter control URBs end as a stall.
    if (urb->type == USBDEVFS_URB_TYPE_CONTROL && length >= 8)
        answerControl (*p, bytes, bytes + 8, length - 8);
    else if (urb->type == USBDEVFS_URB_TYPE_BULK)
        answerBulk (*p, urb->endpoint, bytes, length);
    else
        p->status = -EPIPE;

    {
        // The lock is taken only now because answerBulk locks the same mutex, which is not
        // recursive. The URB must be in the list before the ioctl completes, as the program may
        // reap right afterwards.
        const std::lock_guard<std::mutex> lock (mutex);
        pending.push_back (p);
    }

    umockdev_ioctl_client_complete (client, 0, 0);
    return true;
}

// Hands back the oldest pending URB. Once it is out of the list, this method alone owns it, so the
// rest runs without the lock.
void MockdevUsbDevice::reap (UMockdevIoctlClient* client, UMockdevIoctlData* arg)
{
    PendingUrb* p = nullptr;

    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (! pending.empty())
        {
            p = pending.front();
            pending.erase (pending.begin());
        }
    }

    if (p == nullptr)
    {
        // EAGAIN tells libusb that there is nothing more to reap for now.
        umockdev_ioctl_client_complete (client, -1, EAGAIN);
        return;
    }

    auto* urb = reinterpret_cast<usbdevfs_urb*> (p->urb->data);
    urb->status = p->status;
    urb->actual_length = p->actualLength;

    auto* pointer = umockdev_ioctl_data_resolve (arg, 0, sizeof (gpointer), nullptr);
    // Gives the program the address of its own URB, by which libusb finds the transfer that has
    // finished.
    umockdev_ioctl_data_set_ptr (pointer, 0, p->urb);
    umockdev_ioctl_client_complete (client, 0, 0);

    g_object_unref (pointer);
    g_object_unref (p->buffer);
    g_object_unref (p->urb);
    delete p;
}

// Answers string descriptors and the compatible id request; any other request stalls. For setup
// bytes 80 06 02 03 09 04 FF 00 the value is 0x0302, so string 2 is wanted with up to 255 bytes.
// "ProbeWidget" then gives 2 + 2 * 11 = 24 bytes, if the buffer has that much room.
void MockdevUsbDevice::answerControl (PendingUrb& p, const std::uint8_t* setup, std::uint8_t* data, int dataLength)
{
    const auto requestType = setup[0];
    const auto request = setup[1];
    const auto value = (unsigned) (setup[2] | (setup[3] << 8));
    const auto index = (unsigned) (setup[4] | (setup[5] << 8));
    // Limited to the room behind the setup packet, so the copy at the end cannot run past the
    // buffer.
    const auto wanted = std::min ((int) (setup[6] | (setup[7] << 8)), dataLength);

    Bytes answer;
    bool stall = true;

    if (requestType == 0x80 && request == 6 && (value >> 8) == 3)
    {
        const auto stringIndex = (std::uint8_t) (value & 0xff);

        // String 0 is the list of languages, here only 0x0409 (US English). libusb asks for it
        // before it reads a text. An index that is not in the map stalls.
        if (stringIndex == 0)
            answer = { 4, 3, 0x09, 0x04 }, stall = false;
        else if (const auto found = description.strings.find (stringIndex); found != description.strings.end())
            answer = stringDescriptor (found->second), stall = false;
    }
    else if ((requestType == 0xC0 || requestType == 0xC1) && request == 0x84 && index == 4
              && ! description.compatibleId.empty())
    {
        // With the header-only option a request for 8 bytes succeeds and a longer one stalls.
        stall = description.compatibleIdHeaderOnly && wanted > 8;
        answer = description.compatibleId;
    }

    if (stall)
    {
        p.status = -EPIPE;
        return;
    }

    // An answer shorter than the request is normal, and actualLength tells the program how much
    // came.
    p.actualLength = std::min (wanted, (int) answer.size());
    std::copy (answer.begin(), answer.begin() + p.actualLength, data);
}

// Only the direction bit of the endpoint counts, so all IN endpoints draw from one queue and all
// OUT endpoints feed the same counters.
void MockdevUsbDevice::answerBulk (PendingUrb& p, std::uint8_t endpoint, std::uint8_t* data, int length)
{
    const std::lock_guard<std::mutex> lock (mutex);

    if ((endpoint & 0x80) != 0)
    {
        // Queued bytes are not topped up with filler: with 100 queued, a 512-byte read ends short
        // at 100, and the next one gets 512 filler bytes.
        const auto queued = (int) std::min<size_t> ((size_t) length, inQueue.size());

        if (queued > 0)
        {
            std::copy (inQueue.begin(), inQueue.begin() + queued, data);
            inQueue.erase (inQueue.begin(), inQueue.begin() + queued);
            p.actualLength = queued;
        }
        else
        {
            std::fill (data, data + length, inFill);
            p.actualLength = length;
        }

        return;
    }

    outCount += (std::uint64_t) length;
    // Keeps only what still fits: with 65,000 bytes stored and 1,000 arriving, 536 are added. The
    // inner minimum keeps the unsigned subtraction from going below zero.
    const auto kept = std::min ((size_t) length, keptOutBytes - std::min (keptOutBytes, outStart.size()));
    outStart.insert (outStart.end(), data, data + kept);

    // Echoed bytes line up behind those already queued, so a read gets the older ones first.
    if (description.echo)
        inQueue.insert (inQueue.end(), data, data + length);

    p.actualLength = length;
}
