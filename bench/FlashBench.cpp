// `device-updater-cli flash` as a whole process against a simulated device (tools/hidsim
// preload) that takes one report per millisecond. Prints figures; asserts nothing.
//
//   cmake -DCMAKE_BUILD_TYPE=Release -DDU_BENCH=ON ..., then build/bench/flash_bench [runs]
//
// A 256 KiB format 2 image (485 whole blocks: 4365 reports) with a post-update delay of 1 s.
// Each run measures from just before the process is started until it has ended, and compares
// that with the ideal: reports x 1 ms + the delay. Both paces of the simulator are measured:
// absolute slots (a USB interrupt endpoint's frames: a late write catches up) and relative
// (one period counted from each write call: every delay of the program between writes adds).
// Printed: the median, the spread and the median ratio to the ideal (target <= 1.02), and the
// ratio to a bare loop of the same hid_write calls on the linked simulator in that pace plus the
// delay: the simulator's own sleeping is in both, so this ratio is the program's share alone.

#include "BenchImage.h"
#include "cli/CliProcess.h"

#include <HidSim.h>

#include <hidapi.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t payloadSize = 256 * 1024;
constexpr int delaySeconds = 1;
constexpr int reports = static_cast<int> (payloadSize / 540 * 9);

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

/// Seconds of one whole flash; negative when it did not succeed.
double flashOnce (const juce::File& image, const juce::File& devices)
{
    const std::map<std::string, std::string> environment {
        { "LD_PRELOAD", buildpaths::hidsimPreload }, { "HIDSIM_CONFIG", devices.getFullPathName().toStdString() }
    };

    const auto start = Clock::now();
    testsupport::CliProcess child ({ "flash", image.getFullPathName().toStdString() }, environment);
    const auto exitCode = child.waitForExit();
    const auto elapsed = std::chrono::duration<double> (Clock::now() - start).count();

    if (exitCode != 0)
    {
        std::fprintf (stderr, "flash failed (%d): %s\n", exitCode, child.standardError().c_str());
        return -1;
    }

    return elapsed;
}

/// Seconds of the same reports written by a bare loop into the linked simulator, plus the delay.
double bareLoop (hidsim::Pace pace)
{
    hidsim::reset();
    hidsim::DeviceConfig config;
    config.path = "sim:bare";
    config.reportPeriod = std::chrono::microseconds (1000);
    config.reportPace = pace;
    hidsim::addDevice (config);

    hid_init();
    auto* device = hid_open_path ("sim:bare");
    unsigned char report[65] = { 0, 1 };
    const auto start = Clock::now();

    for (int n = 0; n < reports; ++n)
        hid_write (device, report, sizeof (report));

    const auto elapsed = std::chrono::duration<double> (Clock::now() - start).count();
    hid_close (device);
    hid_exit();
    return elapsed + delaySeconds;
}

} // namespace

int main (int argc, char** argv)
{
    const int runs = argc > 1 ? std::max (1, std::atoi (argv[1])) : 5;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("flash-bench", {}, false);
    folder.createDirectory();

    const auto image = writeBenchImage (folder, payloadSize, delaySeconds);

    const double ideal = reports * 0.001 + delaySeconds;
    std::printf ("flash of %u payload bytes (%d reports) + %d s post-update delay; ideal %.3f s; %d runs per pace\n",
                 payloadSize, reports, delaySeconds, ideal, runs);

    for (const auto* pace : { "absolute", "relative" })
    {
        const auto simulatorPace = juce::String (pace) == "relative" ? hidsim::Pace::relative : hidsim::Pace::absolute;
        std::vector<double> bare;
        for (int run = 0; run < runs; ++run)
            bare.push_back (bareLoop (simulatorPace));

        const auto devices = folder.getChildFile (juce::String ("devices-") + pace + ".conf");
        devices.replaceWithText ("[device]\npath = sim:bench\nvendor_id = 0x9527\nproduct_id = 0xC157\nmanufacturer = VEK\n"
                                 "product = Sample Device\nversion = 0.9.0\nupdated_version = 1.0.0\nreport_period_us = 1000\nreport_pace = "
                                 + juce::String (pace) + "\n");

        std::vector<double> times;
        flashOnce (image, devices); // warm-up

        for (int run = 0; run < runs; ++run)
        {
            const auto t = flashOnce (image, devices);

            if (t < 0)
                return 1;

            times.push_back (t);
        }

        const auto [low, high] = std::minmax_element (times.begin(), times.end());
        std::printf ("  %-8s pace: median %.3f s (%.3f .. %.3f), ratio to ideal %.4f, to the bare loop (%.3f s) %.4f\n",
                     pace, median (times), *low, *high, median (times) / ideal, median (bare), median (times) / median (bare));
    }

    folder.deleteRecursively();
    return 0;
}
