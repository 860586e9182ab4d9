// `device-updater-cli flash --all` as a whole process against 1, 2 and 4 simulated devices
// (tools/hidsim preload), each taking one report per millisecond on its own endpoint (absolute
// slots). Prints figures; asserts nothing.
//
//   cmake -DCMAKE_BUILD_TYPE=Release -DDU_BENCH=ON ..., then build/bench/flash_all_bench [runs]
//
// A 256 KiB format 2 image (485 whole blocks: 4365 reports per device) with a post-update
// delay of 1 s, written with --no-verify (the check after the update waits for the device's
// answer, which a real device gives after its restart). Each run measures from just before
// the process is started until it has ended. The devices are written side by side, so the
// work is waiting: the goal is 4 devices in at most 1.10 times the time of one.

#include "BenchImage.h"
#include "cli/CliProcess.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t payloadSize = 256 * 1024;
constexpr int delaySeconds = 1;

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

/// A device file of `count` devices that fit the image, each with a received file of its own.
juce::File deviceFile (const juce::File& folder, int count)
{
    juce::String text;

    for (int i = 1; i <= count; ++i)
        text << "[device]\npath = sim:" << i << "\nvendor_id = 0x9527\nproduct_id = 0xC157\nmanufacturer = VEK\n"
             << "product = Sample Device\nversion = 0.9.0\nupdated_version = 1.0.0\nreport_period_us = 1000\nreceived = "
             << folder.getChildFile ("received-" + juce::String (i)).getFullPathName() << "\n";

    const auto file = folder.getChildFile ("devices-" + juce::String (count) + ".conf");
    file.replaceWithText (text);
    return file;
}

/// Seconds of one whole `flash --all`; negative when it did not succeed. Checks that every
/// device took every report.
double flashAllOnce (const juce::File& image, const juce::File& devices, const juce::File& folder, int count)
{
    for (int i = 1; i <= count; ++i)
        folder.getChildFile ("received-" + juce::String (i)).deleteFile();

    const std::map<std::string, std::string> environment {
        { "LD_PRELOAD", buildpaths::hidsimPreload }, { "HIDSIM_CONFIG", devices.getFullPathName().toStdString() }
    };

    const auto start = Clock::now();
    testsupport::CliProcess child ({ "flash", image.getFullPathName().toStdString(), "--all", "--no-verify" }, environment);
    const auto exitCode = child.waitForExit();
    const auto elapsed = std::chrono::duration<double> (Clock::now() - start).count();

    if (exitCode != 0)
    {
        std::fprintf (stderr, "flash --all failed (%d): %s\n", exitCode, child.standardError().c_str());
        return -1;
    }

    // 65 bytes per report; the first version request of the search is one more report.
    const auto reportsPerDevice = static_cast<juce::int64> (payloadSize / 540 * 9);

    for (int i = 1; i <= count; ++i)
    {
        const auto size = folder.getChildFile ("received-" + juce::String (i)).getSize();

        if (size < reportsPerDevice * 65)
        {
            std::fprintf (stderr, "sim:%d took %lld bytes of reports, fewer than %lld\n", i, (long long) size, (long long) (reportsPerDevice * 65));
            return -1;
        }
    }

    return elapsed;
}

} // namespace

int main (int argc, char** argv)
{
    const int runs = argc > 1 ? std::max (1, std::atoi (argv[1])) : 5;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("flash-all-bench", {}, false);
    folder.createDirectory();

    const auto image = writeBenchImage (folder, payloadSize, delaySeconds);

    std::printf ("flash --all of %u payload bytes (%u reports per device, 1 ms each) + %d s post-update delay; %d runs each\n",
                 payloadSize, payloadSize / 540 * 9, delaySeconds, runs);

    double single = 0;

    for (const int count : { 1, 2, 4 })
    {
        const auto devices = deviceFile (folder, count);
        std::vector<double> times;
        flashAllOnce (image, devices, folder, count); // warm-up

        for (int run = 0; run < runs; ++run)
        {
            const auto t = flashAllOnce (image, devices, folder, count);

            if (t < 0)
                return 1;

            times.push_back (t);
        }

        const auto [low, high] = std::minmax_element (times.begin(), times.end());

        if (count == 1)
            single = median (times);

        std::printf ("  %d device%s: median %.3f s (%.3f .. %.3f), ratio to one device %.4f\n", count, count == 1 ? " " : "s",
                     median (times), *low, *high, median (times) / single);
    }

    folder.deleteRecursively();
    return 0;
}
