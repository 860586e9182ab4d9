// Front end of the LD_PRELOAD build: the devices come from the file named by HIDSIM_CONFIG,
// read again at every enumeration, and every accepted output report is appended to the
// device's own `received` file or the file named by HIDSIM_RECEIVED, and every closed handle
// to the file named by HIDSIM_CLOSED.
// The formats are described in README.md beside this file.

#include "HidSimInternal.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

namespace hidsim::detail
{
namespace
{

/// The file each device's reports go to: its own `received` file, or HIDSIM_RECEIVED.
struct ReceivedFiles
{
    std::mutex lock;
    std::map<std::string, std::string> perDevice;         ///< path -> file, from the last reading
    std::map<std::string, std::FILE*> open;               ///< file name -> stream (null: cannot open)
};

ReceivedFiles& receivedFiles()
{
    static ReceivedFiles files;
    return files;
}

void loadConfig()
{
    const char* name = std::getenv ("HIDSIM_CONFIG");

    if (name == nullptr)
        return;

    std::ifstream file (name);
    const auto devices = file ? readDeviceFile (file) : std::vector<ConfiguredDevice>(); // no file: nothing plugged in

    {
        auto& files = receivedFiles();
        std::lock_guard<std::mutex> g (files.lock);

        for (auto& device : devices)
            if (! device.receivedFile.empty())
                files.perDevice[device.config.path] = device.receivedFile;
    }

    syncDevices (devices);
}

void appendReceived (const std::string& path, const Report& report)
{
    auto& files = receivedFiles();
    std::lock_guard<std::mutex> g (files.lock);

    const auto own = files.perDevice.find (path);
    const char* common = std::getenv ("HIDSIM_RECEIVED");
    const std::string name = own != files.perDevice.end() ? own->second : common != nullptr ? common : "";

    if (name.empty())
        return;

    auto stream = files.open.find (name);

    if (stream == files.open.end())
        stream = files.open.emplace (name, std::fopen (name.c_str(), "ab")).first;

    if (stream->second == nullptr)
        return;

    unsigned char record[65] = {};

    for (std::size_t i = 0; i < report.size() && i < sizeof (record); ++i)
        record[i] = report[i];

    std::fwrite (record, 1, sizeof (record), stream->second);
    std::fflush (stream->second);
}

void appendClosed (const std::string& path)
{
    static std::mutex lock;
    std::lock_guard<std::mutex> g (lock);

    if (const char* name = std::getenv ("HIDSIM_CLOSED"))
        if (std::ofstream out { name, std::ios::app })
            out << path << '\n' << std::flush;
}

struct Installer
{
    Installer()
    {
        configHook = loadConfig;
        setReportObserver (appendReceived);
        setCloseObserver (appendClosed);
    }
};

const Installer installer;

} // namespace
} // namespace hidsim::detail
