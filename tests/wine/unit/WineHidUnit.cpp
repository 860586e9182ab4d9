// The device side of the Windows program's real HID path under Wine: USB HID units in their
// update mode, played as hidraw nodes through umockdev, which Wine's winebus.sys opens as it
// opens a real unit's. Runs a command inside the emulation (the wineserver must be started
// there: one started before cannot see the nodes) and is told what to do through a FIFO.
//
//   LD_PRELOAD=libumockdev-preload.so.0 wine-hid-unit CONTROL_DIR -- COMMAND [ARGS...]
//
// CONTROL_DIR gets two FIFOs, `in` and `out`: write one command line into `in`, read one reply
// line from `out` ("ok ..." or "error ..."); tests/wine/wine-hid-unit.sh wraps that as `unit`.
// Commands (NAME is the unit's own name; key=value words in any order):
//   add NAME serial=S version=V [updated=V2] [restart_after=N] [output_bytes=64]
//       [manufacturer=M] [product=P] [vid=0x9527] [pid=0xC157]
//       a unit whose report descriptor has 64-byte input and `output_bytes`-byte output reports,
//       answering "V" with version V. With restart_after=N, after its Nth data report it is
//       removed and, a moment later, added again at a new node answering version V2.
//   stall NAME after=K ms=M      from data report K+1 on, takes nothing for M ms (-1: never again)
//   unplug NAME after=K          removed at once after its Kth data report
//   remove NAME                  removed now
//   set NAME [version=V] [updated=V2] [restart_after=N]   changes what is given at add
//   count NAME                   replies "ok N P": the data reports recorded, the times plugged in
// Every data report (byte 1 = 0x01) a unit takes is appended, as the 65 bytes written (report
// id byte first), to CONTROL_DIR/NAME.bin; every byte written to it at all, to NAME.raw.
// The exit status is the command's (or 125 when the emulation could not be set up).
#include <umockdev.h>

#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<unsigned char>;
constexpr std::size_t reportSize = 65;   // report id byte (0) and 64 bytes
constexpr int pauseBeforeReturnMs = 300; // a restarting unit's time away

std::string hex (unsigned value, int digits, bool upper = true)
{
    char text[16];
    std::snprintf (text, sizeof (text), upper ? "%0*X" : "%0*x", digits, value);
    return text;
}

/// Vendor page 0xFF00, usage 1: one 64-byte input and one output report of `outputBytes`, no ids.
Bytes reportDescriptor (int outputBytes)
{
    return { 0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,
             0x09, 0x20, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x40, 0x81, 0x02,
             0x09, 0x21, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, (unsigned char) outputBytes, 0x91, 0x02,
             0xC0 };
}

/// What the ioctl handler answers for one node; never changed once attached (another thread reads it).
struct NodeIdentity
{
    Bytes descriptor;
    unsigned vendorId = 0, productId = 0;
    std::string name, phys, uniq;
};

struct Unit
{
    std::string name, serial, version, updated, manufacturer = "VEK", product = "Sample Device";
    unsigned vendorId = 0x9527, productId = 0xC157;   // a known kind in its update mode
    int outputBytes = 64;
    int restartAfter = -1, unplugAfter = -1, stallAfter = -1, stallMs = 0;
    int port = 0;

    // The node now.
    bool present = false;
    std::string node, syspaths[4];   // hidraw, hid, usb interface, usb device
    int fd = -1;
    std::unique_ptr<NodeIdentity> identity;
    UMockdevIoctlBase* handler = nullptr;

    Bytes pending;                   // bytes read from the node, not yet a whole report
    long dataReports = 0;
    int plugIns = 0;
    bool stalled = false;
    Clock::time_point stallEnd {};
    bool stallForever = false;
    Clock::time_point returnAt {};   // a restart in progress: when to come back
    bool restarting = false;
};

std::string controlDir;
UMockdevTestbed* testbed = nullptr;
std::map<std::string, std::unique_ptr<Unit>> units;
std::vector<std::unique_ptr<NodeIdentity>> retiredIdentities; // kept: a late ioctl may still read one
int nextMinor = 0, nextPort = 1;

gboolean handleIoctl (UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
{
    const auto& id = *static_cast<const NodeIdentity*> (self);
    const auto request = umockdev_ioctl_client_get_request (client);
    auto* arg = umockdev_ioctl_client_get_arg (client);
    const auto size = (std::size_t) _IOC_SIZE (request);

    const auto give = [&] (const void* bytes, std::size_t length)
    {
        auto* data = umockdev_ioctl_data_resolve (arg, 0, size, nullptr);

        if (data == nullptr)
        {
            umockdev_ioctl_client_complete (client, -1, EFAULT);
            return;
        }

        std::memset (data->data, 0, size);
        std::memcpy (data->data, bytes, std::min (length, size));
        g_object_unref (data);
        umockdev_ioctl_client_complete (client, (glong) std::min (length, size), 0);
    };

    if (request == HIDIOCGRDESCSIZE)
    {
        const int length = (int) id.descriptor.size();
        give (&length, sizeof (length));
        return TRUE;
    }

    if (request == HIDIOCGRDESC)
    {
        // The caller says how much it wants in the struct's size field; read it first.
        auto* data = umockdev_ioctl_data_resolve (arg, 0, sizeof (hidraw_report_descriptor), nullptr);

        if (data == nullptr)
        {
            umockdev_ioctl_client_complete (client, -1, EFAULT);
            return TRUE;
        }

        auto* d = reinterpret_cast<hidraw_report_descriptor*> (data->data);
        const auto length = std::min<std::size_t> (d->size, id.descriptor.size());
        std::memcpy (d->value, id.descriptor.data(), length);
        d->size = (unsigned) length;
        g_object_unref (data);
        umockdev_ioctl_client_complete (client, 0, 0);
        return TRUE;
    }

    if (request == HIDIOCGRAWINFO)
    {
        hidraw_devinfo info { 3 /* BUS_USB */, (short) id.vendorId, (short) id.productId };
        give (&info, sizeof (info));
        return TRUE;
    }

    const auto number = _IOC_NR (request);

    if (_IOC_TYPE (request) == 'H' && _IOC_DIR (request) == _IOC_READ && (number == 0x04 || number == 0x05 || number == 0x08))
    {
        const auto& text = number == 0x04 ? id.name : number == 0x05 ? id.phys : id.uniq;
        give (text.c_str(), text.size() + 1);
        return TRUE;
    }

    return FALSE;
}

bool addRecords (const std::string& records)
{
    GError* error = nullptr;

    if (umockdev_testbed_add_from_string (testbed, records.c_str(), &error))
        return true;

    std::fprintf (stderr, "wine-hid-unit: umockdev refused the records: %s\n%s\n", error != nullptr ? error->message : "?", records.c_str());
    g_clear_error (&error);
    return false;
}

/// Puts the unit on the bus at a new node, answering `version`.
bool plugIn (Unit& u)
{
    const auto minor = nextMinor++;
    const auto hidrawName = "hidraw" + std::to_string (minor);
    u.node = "/dev/" + hidrawName;
    u.port = nextPort++;

    const auto vid = hex (u.vendorId, 4), pid = hex (u.productId, 4);
    const auto port = std::to_string (u.port);
    const auto usbDevice = "/devices/pci0000:00/0000:00:14.0/usb1/1-" + port;
    const auto usbInterface = usbDevice + "/1-" + port + ":1.0";
    const auto hidName = "0003:" + vid + ":" + pid + "." + hex ((unsigned) minor + 1, 4);
    const auto hidDevice = usbInterface + "/" + hidName;
    const auto hidraw = hidDevice + "/hidraw/" + hidrawName;
    const auto usbProduct = hex (u.vendorId, 1, false) + "/" + hex (u.productId, 1, false) + "/100";

    u.identity = std::make_unique<NodeIdentity>();
    u.identity->descriptor = reportDescriptor (u.outputBytes);
    u.identity->vendorId = u.vendorId;
    u.identity->productId = u.productId;
    u.identity->name = u.product;
    u.identity->phys = "usb-0000:00:14.0-" + port + "/input0";
    u.identity->uniq = u.serial;

    // The node answers through the handler; it is attached before the device is added.
    u.handler = umockdev_ioctl_base_new();
    g_signal_connect (u.handler, "handle-ioctl", G_CALLBACK (handleIoctl), u.identity.get());
    GError* error = nullptr;

    if (! umockdev_testbed_attach_ioctl (testbed, u.node.c_str(), u.handler, &error))
    {
        std::fprintf (stderr, "wine-hid-unit: cannot attach to %s: %s\n", u.node.c_str(), error != nullptr ? error->message : "?");
        g_clear_error (&error);
        return false;
    }

    std::string descriptorHex;

    for (auto b : u.identity->descriptor)
        descriptorHex += hex (b, 2);

    std::string records;
    records += "P: " + hidraw + "\nN: " + hidrawName + "\nE: DEVNAME=" + u.node + "\nE: MAJOR=240\nE: MINOR=" + std::to_string (minor)
             + "\nE: SUBSYSTEM=hidraw\nA: dev=240:" + std::to_string (minor) + "\\n\nA: manufacturer=" + u.manufacturer + "\\n\nL: device=../../../" + hidName + "\n\n";
    // Wine 8 takes the manufacturer from the hidraw node's own attribute and the product from
    // HID_NAME (which a kernel makes of both texts: here the product alone, as the image names
    // it); Wine 10 reads the USB device's strings. Each is given.
    records += "P: " + hidDevice + "\nE: DRIVER=hid-generic\nE: HID_ID=0003:0000" + vid + ":0000" + pid
             + "\nE: HID_NAME=" + u.identity->name + "\nE: HID_PHYS=" + u.identity->phys + "\nE: HID_UNIQ=" + u.serial
             + "\nE: MODALIAS=hid:b0003g0001v0000" + vid + "p0000" + pid + "\nE: SUBSYSTEM=hid\nH: report_descriptor=" + descriptorHex
             + "\n\n";
    records += "P: " + usbInterface + "\nE: DEVTYPE=usb_interface\nE: DRIVER=usbhid\nE: PRODUCT=" + usbProduct
             + "\nE: INTERFACE=3/0/0\nE: SUBSYSTEM=usb\nA: bInterfaceClass=03\\n\nA: bInterfaceNumber=00\\n\nA: bNumEndpoints=02\\n\n\n";
    records += "P: " + usbDevice + "\nE: DEVTYPE=usb_device\nE: DRIVER=usb\nE: PRODUCT=" + usbProduct + "\nE: BUSNUM=001\nE: DEVNUM="
             + hex ((unsigned) u.port + 1, 3) + "\nE: SUBSYSTEM=usb\nA: idVendor=" + hex (u.vendorId, 4, false) + "\\n\nA: idProduct="
             + hex (u.productId, 4, false) + "\\n\nA: bcdDevice=0100\\n\nA: manufacturer=" + u.manufacturer + "\\n\nA: product=" + u.product
             + "\\n\nA: serial=" + u.serial + "\\n\nA: busnum=1\\n\nA: devpath=" + port + "\\n\nA: devnum=" + std::to_string (u.port + 1) + "\\n\n";

    if (! addRecords (records))
        return false;

    u.syspaths[0] = "/sys" + hidraw;
    u.syspaths[1] = "/sys" + hidDevice;
    u.syspaths[2] = "/sys" + usbInterface;
    u.syspaths[3] = "/sys" + usbDevice;

    for (auto it = std::rbegin (u.syspaths); it != std::rend (u.syspaths); ++it)
        umockdev_testbed_uevent (testbed, it->c_str(), "add");

    u.fd = umockdev_testbed_get_dev_fd (testbed, u.node.c_str());
    u.present = true;
    ++u.plugIns;
    u.pending.clear();
    return true;
}

void unplug (Unit& u)
{
    if (! u.present)
        return;

    for (const auto& p : u.syspaths)
        umockdev_testbed_uevent (testbed, p.c_str(), "remove");

    for (const auto& p : u.syspaths)
        umockdev_testbed_remove_device (testbed, p.c_str());

    umockdev_testbed_detach_ioctl (testbed, u.node.c_str(), nullptr);
    // The handler and what it reads are kept: a call on its way may still come.
    retiredIdentities.push_back (std::move (u.identity));
    u.handler = nullptr;
    u.present = false;
    u.fd = -1;
}

void append (const std::string& file, const unsigned char* bytes, std::size_t length)
{
    if (FILE* f = std::fopen ((controlDir + "/" + file).c_str(), "ab"))
    {
        std::fwrite (bytes, 1, length, f);
        std::fclose (f);
    }
}

/// One whole report written by the program.
void takeReport (Unit& u, const unsigned char* r)
{
    if (r[1] == 'V')
    {
        Bytes answer (64, 0);
        answer[0] = 0x56;
        std::memcpy (answer.data() + 3, u.version.data(), std::min<std::size_t> (u.version.size(), 60));
        if (::write (u.fd, answer.data(), answer.size()) != (ssize_t) answer.size())
            std::fprintf (stderr, "wine-hid-unit: %s: the answer could not be written\n", u.name.c_str());
        return;
    }

    if (r[1] != 0x01)
        return;

    append (u.name + ".bin", r, reportSize);
    ++u.dataReports;

    if (u.unplugAfter >= 0 && u.dataReports >= u.unplugAfter)
    {
        u.unplugAfter = -1;
        unplug (u);
    }
    else if (u.restartAfter >= 0 && u.dataReports >= u.restartAfter)
    {
        u.restartAfter = -1;
        unplug (u);
        u.restarting = true;
        u.returnAt = Clock::now() + std::chrono::milliseconds (pauseBeforeReturnMs);
    }
    else if (u.stallAfter >= 0 && u.dataReports >= u.stallAfter)
    {
        u.stallAfter = -1;
        u.stalled = true;
        u.stallForever = u.stallMs < 0;
        u.stallEnd = Clock::now() + std::chrono::milliseconds (std::max (0, u.stallMs));
    }
}

/// Reads what the program wrote to the node, whole reports at a time (the node is a byte stream).
void serve (Unit& u)
{
    if (u.stalled)
        return;

    unsigned char buffer[reportSize];
    // One report at a time: a stall or an unplug takes effect at the report it is due after.
    const auto wanted = reportSize - u.pending.size();
    const auto n = ::read (u.fd, buffer, wanted);

    if (n <= 0)
        return;

    append (u.name + ".raw", buffer, (std::size_t) n);
    u.pending.insert (u.pending.end(), buffer, buffer + n);

    if (u.pending.size() == reportSize)
    {
        const auto report = u.pending;
        u.pending.clear();
        takeReport (u, report.data());
    }
}

std::map<std::string, std::string> words (std::istringstream& in)
{
    std::map<std::string, std::string> result;
    std::string word;

    while (in >> word)
    {
        const auto equals = word.find ('=');
        result[word.substr (0, equals)] = equals == std::string::npos ? "" : word.substr (equals + 1);
    }

    return result;
}

std::string command (const std::string& line)
{
    std::istringstream in (line);
    std::string verb, name;
    in >> verb >> name;
    auto w = words (in);
    const auto number = [&] (const char* key, long fallback) { return w.count (key) ? std::stol (w[key], nullptr, 0) : fallback; };

    if (verb == "add")
    {
        if (units.count (name))
            return "error " + name + " exists";

        auto u = std::make_unique<Unit>();
        u->name = name;
        u->serial = w["serial"];
        u->version = w["version"];
        u->updated = w.count ("updated") ? w["updated"] : u->version;
        u->restartAfter = (int) number ("restart_after", -1);
        u->outputBytes = (int) number ("output_bytes", 64);
        u->vendorId = (unsigned) number ("vid", 0x9527);
        u->productId = (unsigned) number ("pid", 0xC157);
        if (w.count ("manufacturer")) u->manufacturer = w["manufacturer"];
        if (w.count ("product"))      u->product = w["product"];

        if (u->outputBytes < 1 || u->outputBytes > 255 || ! plugIn (*u))
            return "error " + name + " could not be added";

        const auto node = u->node;
        units[name] = std::move (u);
        return "ok " + node;
    }

    const auto found = units.find (name);

    if (found == units.end())
        return "error no unit " + name;

    auto& u = *found->second;

    if (verb == "stall")    { u.stallAfter = (int) number ("after", 0); u.stallMs = (int) number ("ms", -1); return "ok"; }
    if (verb == "unplug")   { u.unplugAfter = (int) number ("after", 0); return "ok"; }
    if (verb == "remove")   { unplug (u); u.restarting = false; return "ok"; }
    if (verb == "count")    return "ok " + std::to_string (u.dataReports) + " " + std::to_string (u.plugIns);

    if (verb == "set")
    {
        if (w.count ("version"))        u.version = w["version"];
        if (w.count ("updated"))        u.updated = w["updated"];
        if (w.count ("restart_after"))  u.restartAfter = (int) number ("restart_after", -1);
        return "ok";
    }

    return "error unknown command " + verb;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc < 4 || std::strcmp (argv[2], "--") != 0)
    {
        std::fprintf (stderr, "usage: LD_PRELOAD=libumockdev-preload.so.0 %s CONTROL_DIR -- COMMAND [ARGS...]\n", argv[0]);
        return 125;
    }

    controlDir = argv[1];
    testbed = umockdev_testbed_new();

    if (! umockdev_in_mock_environment())
    {
        std::fprintf (stderr, "wine-hid-unit: not in a umockdev environment: run it with LD_PRELOAD=libumockdev-preload.so.0\n");
        return 125;
    }

    const auto in = controlDir + "/in", out = controlDir + "/out";
    unlink (in.c_str());
    unlink (out.c_str());

    if (mkfifo (in.c_str(), 0600) != 0 || mkfifo (out.c_str(), 0600) != 0)
    {
        std::perror ("wine-hid-unit: mkfifo");
        return 125;
    }

    // Both ends held open here: a writer never meets a missing reader, and `in` never ends.
    const int inFd = open (in.c_str(), O_RDWR | O_NONBLOCK);
    const int outFd = open (out.c_str(), O_RDWR);
    signal (SIGPIPE, SIG_IGN);

    const pid_t child = fork();

    if (child == 0)
    {
        close (inFd);
        close (outFd);
        execvp (argv[3], argv + 3);
        std::perror ("wine-hid-unit: exec");
        _exit (127);
    }

    std::string line;
    int status = 0;

    for (;;)
    {
        if (waitpid (child, &status, WNOHANG) == child)
            break;

        std::vector<pollfd> fds { { inFd, POLLIN, 0 } };

        for (auto& [name, u] : units)
            if (u->present && ! u->stalled)
                fds.push_back ({ u->fd, POLLIN, 0 });

        poll (fds.data(), fds.size(), 10);

        char buffer[512];
        ssize_t n;

        while ((n = ::read (inFd, buffer, sizeof (buffer))) > 0)
        {
            line.append (buffer, (std::size_t) n);

            for (auto end = line.find ('\n'); end != std::string::npos; end = line.find ('\n'))
            {
                const auto reply = command (line.substr (0, end)) + "\n";
                line.erase (0, end + 1);
                if (::write (outFd, reply.data(), reply.size()) < 0)
                    std::perror ("wine-hid-unit: reply");
            }
        }

        for (auto& [name, u] : units)
        {
            if (u->present)
            {
                if (u->stalled && ! u->stallForever && Clock::now() >= u->stallEnd)
                    u->stalled = false;

                // A node nobody has open reports a hang-up: nothing to read yet.
                for (int i = 0; i < 64 && u->present && ! u->stalled; ++i)
                {
                    pollfd p { u->fd, POLLIN, 0 };

                    if (poll (&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0)
                        break;

                    serve (*u);
                }
            }
            else if (u->restarting && Clock::now() >= u->returnAt)
            {
                u->restarting = false;
                u->version = u->updated;
                plugIn (*u);
            }
        }
    }

    for (auto& [name, u] : units)
        unplug (*u);

    g_object_unref (testbed);
    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
}
