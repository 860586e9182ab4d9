// The station window writing 1 and then 32 simulated units side by side (tools/hidsim, linked
// in), each taking one report per millisecond on its own endpoint, with its tiles on screen.
// Prints the time from the window's start until every unit has its verdict, and the CPU time
// the message thread used meanwhile; asserts nothing. Needs a display:
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/station_window_bench [runs]
//
// A 128 KiB format 2 image (242 whole blocks: 2178 reports per unit) with a post-update delay
// of 1 s; every unit answers the version check at once. Goals: 32 units in at most 1.05 times
// the time of one, the message thread under a quarter of a core while they run.

#include "ui/station/StationComponent.h"

#include <HidSim.h>
#include <SampleImage.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t payloadSize = 128 * 1024;

double threadCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_stime.tv_sec
           + ((double) usage.ru_utime.tv_usec + (double) usage.ru_stime.tv_usec) / 1e6;
}

struct Run
{
    double seconds = -1;
    double messageThreadShare = 0;   ///< of one core
};

class BenchWindow final : public juce::DocumentWindow
{
public:
    BenchWindow (FirmwareImage& image, const StationProfile& profile)
        : juce::DocumentWindow ("station bench", juce::Colours::black, juce::DocumentWindow::closeButton, true)
    {
        content = new StationComponent (image, profile, std::nullopt);
        setContentOwned (content, true);
        centreWithSize (1600, 1000);
        setVisible (true);
    }

    StationComponent* content;
};

Run runOnce (const juce::File& imageFile, const hidsim::SampleImage& sample, int units)
{
    hidsim::reset();

    for (int i = 0; i < units; ++i)
    {
        hidsim::DeviceConfig device;
        device.vendorId = sample.vendorId;
        device.productId = sample.productId;
        device.manufacturer = L"VEK";
        device.product = L"Sample Device";
        device.path = "sim:" + std::to_string (i + 1);
        device.serialNumber = L"SN-" + std::to_wstring (i + 1);
        device.versionText = "0.9.0";
        device.updatedVersionText = sample.version;
        device.reportPeriod = std::chrono::microseconds (1000);
        hidsim::addDevice (device);
    }

    FirmwareImage image;
    image.open (imageFile.getFullPathName());
    StationProfile profile;
    profile.image = imageFile;

    const auto cpuStart = threadCpuSeconds();
    const auto start = Clock::now();
    Run run;

    {
        BenchWindow window (image, profile);
        auto& session = window.content->getSession();
        const auto giveUp = start + std::chrono::seconds (120);

        const auto settled = [&]
        {
            if ((int) session.getSlots().size() != units || session.getRunningCount() != 0)
                return false;

            return std::all_of (session.getSlots().begin(), session.getSlots().end(),
                                [] (const StationSession::Slot& slot) { return slot.state == StationSession::State::passed; });
        };

        while (! settled() && Clock::now() < giveUp)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);

        if (! settled())
        {
            std::fprintf (stderr, "%d units: not every unit passed in time\n", units);
            return run;
        }

        run.seconds = std::chrono::duration<double> (Clock::now() - start).count();
        run.messageThreadShare = (threadCpuSeconds() - cpuStart) / run.seconds;
    }

    hidsim::reset();
    return run;
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main (int argc, char** argv)
{
    const int runs = argc > 1 ? std::max (1, std::atoi (argv[1])) : 3;
    // Xvfb has no window manager: JUCE's look-ups of its atoms fail harmlessly.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    juce::ScopedJuceInitialiser_GUI gui;

    const auto folder = juce::File::createTempFile ("station-bench");
    folder.createDirectory();
    hidsim::SampleImage sample;
    sample.formatVersion = 2;
    sample.version = "1.0.0";
    sample.payloadSize = payloadSize;
    sample.postUpdateDelaySeconds = 1;
    const auto bytes = sample.build();
    const auto imageFile = folder.getChildFile ("bench.bin");
    imageFile.replaceWithData (bytes.data(), bytes.size());

    std::printf ("station window: %u-byte image (%u reports per unit), 1 report/ms per unit, %d runs each\n",
                 payloadSize, payloadSize / 540 * 9, runs);
    double one = 0;

    for (const int units : { 1, 32 })
    {
        std::vector<double> seconds, shares;

        for (int r = 0; r < runs; ++r)
        {
            const auto run = runOnce (imageFile, sample, units);

            if (run.seconds < 0)
                return 1;

            seconds.push_back (run.seconds);
            shares.push_back (run.messageThreadShare);
        }

        const auto time = median (seconds);

        if (units == 1)
            one = time;

        std::printf ("%2d units: %.3f s (median), %.2fx one unit; message thread %.1f %% of a core (median, max %.1f %%)\n",
                     units, time, time / one, 100 * median (shares), 100 * *std::max_element (shares.begin(), shares.end()));
    }

    folder.deleteRecursively();
    return 0;
}
