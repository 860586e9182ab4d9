// The update through the window: the updater screen (MainContentComponent) runs a whole update
// against a simulated device that takes each report one period after its write call (hidsim's
// relative pace, 1 ms), so every delay the program adds between writes shows in the total.
// Prints figures; asserts nothing.
//
// Needs a display. Build in Release or RelWithDebInfo, then:
//     xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/window_bench
//
// Each run has two parts, against a freshly plugged device:
//  - bare loop: the update's reports written by hid_write in a loop on a thread of its own;
//  - window: the screen in a window, the image chosen (fileChosen), Start Update clicked, the
//    message loop pumped until the screen shows the finished step.
// Both are timed by the device's own timestamps, from the first write's call to the last report
// taken. The message thread's CPU clock is read when the device takes the first and the last
// report of the window's transfer; its growth over that wall time is the share of one core the
// message thread used while the flash was written. The screen is driven only through its public
// calls, so the figures compare any two versions of it.

#include "app/LanguageSettings.h"
#include "kit/TemporaryHome.h"
#include "ui/MainContentComponent.h"
#include "ui/MessageLoop.h"

#include <HidSim.h>
#include <SampleImage.h>

#include <hidapi.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

namespace
{

using Clock = std::chrono::steady_clock;
const std::string devicePath = "sim:window-bench";
constexpr int runs = 5;
constexpr std::chrono::milliseconds period { 1 };

double seconds (Clock::duration d)  { return std::chrono::duration<double> (d).count(); }

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

hidsim::SampleImage benchImage()
{
    hidsim::SampleImage image;
    image.formatVersion = 0; // no version query; no post-update block, so no post-update delay
    image.payloadSize = 256u * 1024;
    return image;
}

/// Plugs in, as the only device, the device the image names, taking one report per period
/// counted from each write call.
void plugDevice (const hidsim::SampleImage& image)
{
    hidsim::reset();
    hidsim::DeviceConfig c;
    c.path = devicePath;
    c.vendorId = image.vendorId;
    c.productId = image.productId;
    c.manufacturer.assign (image.manufacturer.begin(), image.manufacturer.end());
    c.product.assign (image.product.begin(), image.product.end());
    c.reportPeriod = period;
    c.reportPace = hidsim::Pace::relative;
    hidsim::addDevice (c);
}

/// The update's reports: nine per whole 540-byte block of the payload.
std::vector<hidsim::Report> updateReports (const hidsim::SampleImage& image)
{
    const auto payload = hidsim::SampleImage::payloadBytes (image.payloadSize, image.seed);
    std::vector<hidsim::Report> reports;

    for (std::size_t block = 0; block < image.payloadSize / 540; ++block)
    {
        for (std::size_t packet = 0; packet < 9; ++packet)
        {
            hidsim::Report report (65, 0);
            report[1] = 0x01;
            report[2] = static_cast<std::uint8_t> (packet);
            std::copy_n (payload.begin() + static_cast<std::ptrdiff_t> (block * 540 + packet * 60), 60, report.begin() + 5);
            reports.push_back (report);
        }
    }

    return reports;
}

/// Seconds from the first write's call to the last report taken; 0 when the device did not
/// get exactly `expected` reports.
double transferSeconds (const std::vector<hidsim::Report>& expected)
{
    const auto s = hidsim::state (devicePath);

    if (s.reports != expected)
        return 0;

    return seconds (s.takenAt.back() - s.calledAt.front());
}

/// Reads the message thread's CPU clock when the device takes the first and the last report
/// of a transfer. Made on the message thread; onReport runs on the writing thread, and the
/// results are read after the transfer (the screen learns of its end through a posted message).
class MessageThreadLoad final
{
public:
    explicit MessageThreadLoad (std::size_t reportsInTransfer)
        : lastReport (reportsInTransfer)
    {
        pthread_getcpuclockid (pthread_self(), &messageThreadClock);
        hidsim::setReportObserver ([this] (const std::string&, const hidsim::Report&) { onReport(); });
    }

    ~MessageThreadLoad()   { hidsim::setReportObserver ({}); }

    /// The message thread's CPU time over the wall time between the first and the last report.
    double shareOfOneCore() const
    {
        return (end.cpuSeconds - start.cpuSeconds) / seconds (end.wall - start.wall);
    }

private:
    struct Sample
    {
        double cpuSeconds = 0;
        Clock::time_point wall;
    };

    void onReport()
    {
        const auto n = ++reportsSeen;

        if (n == 1)
            start = sample();
        else if (n == lastReport)
            end = sample();
    }

    Sample sample() const
    {
        timespec t {};
        clock_gettime (messageThreadClock, &t);
        return { static_cast<double> (t.tv_sec) + static_cast<double> (t.tv_nsec) * 1e-9, Clock::now() };
    }

    const std::size_t lastReport;
    clockid_t messageThreadClock {};
    std::atomic<std::size_t> reportsSeen { 0 };
    Sample start, end;
};

/// The reports written by hid_write in a bare loop on a thread of its own.
double runBareLoop (const hidsim::SampleImage& image, const std::vector<hidsim::Report>& reports)
{
    plugDevice (image);
    std::thread writer ([&]
    {
        auto* device = hid_open_path (devicePath.c_str());

        for (const auto& r : reports)
            hid_write (device, r.data(), r.size());

        hid_close (device);
    });
    writer.join();
    return transferSeconds (reports);
}

struct WindowRun
{
    double transfer = 0;   ///< seconds; 0 when the update did not finish with every report
    double cpuShare = 0;   ///< the message thread's CPU time over the transfer's wall time
};

/// One whole update through the screen in a window, started as the user starts it.
WindowRun runWindow (LanguageSettings& settings, const hidsim::SampleImage& image, const juce::File& imageFile,
                     const std::vector<hidsim::Report>& reports)
{
    plugDevice (image);
    MessageThreadLoad load (reports.size());
    WindowRun result;

    auto screen = std::make_unique<MainContentComponent> (&settings);
    auto window = std::make_unique<juce::DocumentWindow> ("Update through the window", juce::Colours::lightgrey,
                                                          juce::DocumentWindow::closeButton, true);
    window->setContentNonOwned (screen.get(), true);
    window->setVisible (true);
    pumpFor (30);

    screen->fileChosen (imageFile);

    if (screen->getStep() == readyToUpdate)
    {
        screen->getStartUpdateButton().triggerClick();
        const auto ended = pumpUntil ([&] { return screen->getStep() == finished || screen->getStep() == failed; }, 60000);

        if (ended && screen->getStep() == finished)
        {
            result.transfer = transferSeconds (reports);
            result.cpuShare = load.shareOfOneCore();
        }
    }

    dismissAlerts();
    window = nullptr;
    screen = nullptr;
    pumpFor (20); // lets posted work find the screen gone
    return result;
}

} // namespace

int main()
{
    // A bare X server lacks atoms that window code asks for; Xlib's default handler would end
    // the process at the first such error.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    juce::ScopedJuceInitialiser_GUI juce;

    int exitCode = 0;

    {
        TemporaryHome home;
        LanguageSettings settings ("VEK_ODM/USB_HID_Updater", "config.cfg", [] { return juce::String ("en-US"); });
        settings.addBuiltInLanguages();
        settings.setLanguage (settings.getLanguageKey());

        const auto image = benchImage();
        const auto reports = updateReports (image);
        const auto bytes = image.build();
        const auto imageFile = home.getFolder().getChildFile ("firmware.bin");
        imageFile.replaceWithData (bytes.data(), bytes.size());

        std::printf ("Update through the window: 256 KiB payload, %zu reports, device pace %lld ms per write\n"
                     "counted from each write call (hidsim relative pace)\n",
                     reports.size(), static_cast<long long> (period.count()));
        std::printf ("   run   bare loop   window      ratio   message thread CPU\n");

        std::vector<double> bareTimes, windowTimes, cpuShares;

        for (int run = 1; run <= runs; ++run)
        {
            const auto bare = runBareLoop (image, reports);
            const auto window = runWindow (settings, image, imageFile, reports);

            if (bare <= 0 || window.transfer <= 0)
            {
                std::printf ("   run %d: the update did not deliver the image's reports; no figures\n", run);
                exitCode = 1;
                break;
            }

            bareTimes.push_back (bare);
            windowTimes.push_back (window.transfer);
            cpuShares.push_back (window.cpuShare);
            std::printf ("   %3d  %8.1f ms  %8.1f ms  %7.4f  %6.1f %%\n", run, bare * 1e3, window.transfer * 1e3,
                         window.transfer / bare, window.cpuShare * 100);
        }

        if (exitCode == 0)
        {
            const auto bare = median (bareTimes), window = median (windowTimes);
            std::printf ("median of %d:\n", runs);
            std::printf ("   ideal (reports x %lld ms)        %8.1f ms\n", static_cast<long long> (period.count()),
                         static_cast<double> (reports.size()) * seconds (period) * 1e3);
            std::printf ("   bare hid_write loop, own thread %8.1f ms\n", bare * 1e3);
            std::printf ("   through the window              %8.1f ms  ratio %.4f\n", window * 1e3, window / bare);
            std::printf ("   message thread CPU              %8.1f %% of one core\n", median (cpuShares) * 100);
        }

        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    hidsim::reset();
    return exitCode;
}
