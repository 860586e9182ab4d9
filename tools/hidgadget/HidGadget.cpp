// The firmware side of a USB HID gadget (Linux configfs, f_hid): a unit in its update mode for
// the programs' real-kernel checks. It reads the 64-byte output reports from /dev/hidgN,
// answers the version request, takes the data reports of an update and compares their bytes
// with the payload expected; after the last block it can restart (the gadget leaves the bus and
// comes back, reporting its new version, or its old one) or it can leave the bus mid-write.
// Every event is one line on standard output, which the checks read.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr size_t reportSize = 64;
constexpr size_t dataOffset = 4;                  // report: 0x01, packet, two spare bytes, data
constexpr size_t dataPerReport = reportSize - dataOffset;
constexpr unsigned char dataReport = 0x01;
constexpr unsigned char versionRequest = 'V';

struct Options
{
    std::string gadget;            // the gadget's configfs folder (its UDC file)
    std::string udc;               // the UDC it binds to
    std::string node;              // its /dev/hidgN
    std::string version;           // the version it reports before an update
    std::string updatedVersion;    // after the update's restart ("" = the same as before)
    std::string expected;          // the payload the update must deliver
    bool restart = false;          // leave the bus and come back after the last block
    long unplugAfter = -1;         // leave the bus for good after this many data reports
    int restartDelayMs = 500;
};

void say (const std::string& line)
{
    std::printf ("hidgadget: %s\n", line.c_str());
    std::fflush (stdout);
}

bool writeText (const std::string& file, const std::string& text)
{
    std::ofstream out (file);
    out << text << "\n";
    out.close();
    return ! out.fail();
}

std::vector<unsigned char> readFile (const std::string& file)
{
    std::ifstream in (file, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

/// Opens the gadget's node, waiting for it to appear after a bind (at most 10 s).
int openNode (const std::string& node)
{
    for (int i = 0; i < 200; ++i)
    {
        const int fd = ::open (node.c_str(), O_RDWR);
        if (fd >= 0)
            return fd;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    return -1;
}

bool answerVersion (int fd, const std::string& version)
{
    unsigned char answer[reportSize] {};
    answer[0] = versionRequest;
    std::memcpy (answer + 3, version.data(), std::min (version.size(), reportSize - 3));
    return ::write (fd, answer, reportSize) == (ssize_t) reportSize;
}

/// What the update delivered so far, compared with the payload expected.
class Received
{
public:
    explicit Received (std::vector<unsigned char> expectedBytes) : expected (std::move (expectedBytes)) {}

    void add (const unsigned char* report)
    {
        const auto room = expected.size() > bytes.size() ? expected.size() - bytes.size() : 0;
        bytes.insert (bytes.end(), report + dataOffset, report + dataOffset + std::min (dataPerReport, room));
        ++reports;
    }

    bool complete() const  { return ! expected.empty() && bytes.size() >= expected.size(); }
    long reportCount() const  { return reports; }

    std::string verdict() const
    {
        const auto differs = std::mismatch (bytes.begin(), bytes.end(), expected.begin());
        if (differs.first != bytes.end())
            return "payload differs at byte " + std::to_string (differs.first - bytes.begin());
        return "payload matches (" + std::to_string (bytes.size()) + " bytes)";
    }

    void reset()  { bytes.clear(); reports = 0; }

private:
    std::vector<unsigned char> expected;
    std::vector<unsigned char> bytes;
    long reports = 0;
};

bool parse (int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        auto value = [&] (std::string& out) { if (i + 1 >= argc) return false; out = argv[++i]; return true; };
        std::string number;

        if (a == "--gadget") { if (! value (o.gadget)) return false; }
        else if (a == "--udc") { if (! value (o.udc)) return false; }
        else if (a == "--node") { if (! value (o.node)) return false; }
        else if (a == "--version") { if (! value (o.version)) return false; }
        else if (a == "--updated-version") { if (! value (o.updatedVersion)) return false; }
        else if (a == "--expect") { if (! value (o.expected)) return false; }
        else if (a == "--restart") o.restart = true;
        else if (a == "--unplug-after") { if (! value (number)) return false; o.unplugAfter = std::stol (number); }
        else if (a == "--restart-delay-ms") { if (! value (number)) return false; o.restartDelayMs = std::stoi (number); }
        else return false;
    }
    return ! o.gadget.empty() && ! o.udc.empty() && ! o.node.empty();
}
}

int main (int argc, char** argv)
{
    Options options;
    if (! parse (argc, argv, options))
    {
        std::fprintf (stderr, "usage: hidgadget --gadget CONFIGFS_DIR --udc UDC --node /dev/hidgN --version TEXT\n"
                              "                 [--expect PAYLOAD] [--restart [--updated-version TEXT]]\n"
                              "                 [--restart-delay-ms MS] [--unplug-after REPORTS]\n");
        return 2;
    }

    const auto udcFile = options.gadget + "/UDC";
    if (! writeText (udcFile, options.udc))
    {
        std::fprintf (stderr, "hidgadget: cannot bind %s to %s: %s\n", options.gadget.c_str(), options.udc.c_str(), std::strerror (errno));
        return 1;
    }

    Received received (options.expected.empty() ? std::vector<unsigned char>() : readFile (options.expected));
    auto version = options.version;
    int fd = openNode (options.node);
    if (fd < 0)
    {
        std::fprintf (stderr, "hidgadget: %s did not appear\n", options.node.c_str());
        return 1;
    }
    say ("plugged in, version " + version);

    unsigned char report[reportSize];
    for (;;)
    {
        const auto n = ::read (fd, report, reportSize);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
        {
            // The host side went away (the gadget was unbound by someone else): wait for it.
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            continue;
        }

        if (report[0] == versionRequest)
        {
            say ("version asked, answered " + version);
            answerVersion (fd, version);
            continue;
        }

        if (report[0] != dataReport)
        {
            say ("report of kind " + std::to_string (report[0]) + " (" + std::to_string (n) + " bytes) ignored");
            continue;
        }

        received.add (report);

        if (received.reportCount() == 1)
            say ("receiving data");

        if (received.reportCount() == options.unplugAfter)
        {
            say ("unplugged after " + std::to_string (received.reportCount()) + " data reports");
            ::close (fd);
            writeText (udcFile, "");
            for (;;)
                std::this_thread::sleep_for (std::chrono::hours (1));
        }

        if (! received.complete())
            continue;

        say ("update received: " + received.verdict());
        received.reset();

        if (options.restart)
        {
            ::close (fd);
            std::this_thread::sleep_for (std::chrono::milliseconds (200));
            writeText (udcFile, "");
            say ("restarting");
            std::this_thread::sleep_for (std::chrono::milliseconds (options.restartDelayMs));
            if (! options.updatedVersion.empty())
                version = options.updatedVersion;
            writeText (udcFile, options.udc);
            fd = openNode (options.node);
            if (fd < 0)
            {
                std::fprintf (stderr, "hidgadget: %s did not come back\n", options.node.c_str());
                return 1;
            }
            say ("plugged in again, version " + version);
        }
    }
}
