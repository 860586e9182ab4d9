// Front end of the LD_PRELOAD build: the devices come from the file named by HIDSIM_CONFIG,
// read again at every enumeration, and every accepted output report is appended to the
// file named by HIDSIM_RECEIVED, and every closed handle to the file named by HIDSIM_CLOSED.
// The formats are described in README.md beside this file.

#include "HidSimInternal.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>

namespace hidsim::detail
{
namespace
{

void loadConfig()
{
    const char* name = std::getenv ("HIDSIM_CONFIG");

    if (name == nullptr)
        return;

    std::ifstream file (name);

    if (! file)
    {
        syncDevices ({}); // no file: nothing plugged in
        return;
    }

    syncDevices (readDeviceFile (file));
}

void appendReceived (const std::string&, const Report& report)
{
    static std::mutex lock;
    static std::FILE* out = nullptr;
    static bool opened = false;

    std::lock_guard<std::mutex> g (lock);

    if (! opened)
    {
        opened = true;

        if (const char* name = std::getenv ("HIDSIM_RECEIVED"))
            out = std::fopen (name, "ab");
    }

    if (out == nullptr)
        return;

    unsigned char record[65] = {};

    for (std::size_t i = 0; i < report.size() && i < sizeof (record); ++i)
        record[i] = report[i];

    std::fwrite (record, 1, sizeof (record), out);
    std::fflush (out);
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
