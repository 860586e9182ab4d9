// Start-up of the window program against a bare JUCE window (BareWindow.cpp), as whole
// processes on an X display. Prints figures; asserts nothing.
//
// Run it on a virtual display, from the source folder (building it builds both programs):
//   cmake --build build --target startup_bench
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/startup_bench [runs [program bare]]
//
// Each run starts one program, with HOME in a folder of the benchmark's own (the warm-up run
// writes the program's settings there), and measures from just before the process is started:
//  - until its top-level window is mapped;
//  - until the program first draws into that window (the first damage the X server reports
//    on it; JUCE windows have no server-drawn background, so this is the program's own paint);
//  - its peak and current resident memory at that moment (VmHWM, VmRSS in /proc/PID/status);
//  - its resident memory once settled, 3 s after the start (the USB watcher and the first
//    device search have run by then).
// Then the process is killed. The two programs run in turn, one warm-up run each, then `runs`
// (default 9) counted runs each. Printed: the medians and the spread, the ratio program/bare of
// the medians, and the median of the ratios run by run.

#include "BuildPaths.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

/// One run's figures; `painted` false when the program drew nothing before the time limit.
struct Launch
{
    bool painted = false;
    double mappedMs = 0, paintedMs = 0;
    double peakMiB = 0, residentMiB = 0;
    double settledMiB = 0;   ///< VmRSS 3 s after the start
};

/// A field of /proc/PID/status in MiB ("VmHWM", "VmRSS"); 0 when it cannot be read.
double statusMiB (pid_t pid, const std::string& field)
{
    std::ifstream status ("/proc/" + std::to_string (pid) + "/status");

    for (std::string line; std::getline (status, line);)
        if (line.compare (0, field.size() + 1, field + ":") == 0)
            return std::strtod (line.c_str() + field.size() + 1, nullptr) / 1024.0;

    return 0;
}

/// Starts `program` with HOME set to `home` and its output discarded; -1 when fork fails.
pid_t startProcess (const std::string& program, const std::string& home)
{
    const auto pid = fork();

    if (pid == 0)
    {
        setenv ("HOME", home.c_str(), 1);
        freopen ("/dev/null", "w", stdout);
        freopen ("/dev/null", "w", stderr);
        execl (program.c_str(), program.c_str(), (char*) nullptr);
        _exit (127);
    }

    return pid;
}

/// Watches the top-level windows of one X display: which are created and mapped, by whom,
/// and when they are first drawn into. Single-threaded; owns its connection.
class DisplayWatch
{
public:
    DisplayWatch()
        : display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;

        int errorBase = 0;
        damageAvailable = XDamageQueryExtension (display, &damageEventBase, &errorBase) != 0;

        // Windows vanish while being looked at (the programs are killed): such errors are expected.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

        root = DefaultRootWindow (display);
        pidAtom = XInternAtom (display, "_NET_WM_PID", False);
        XSelectInput (display, root, SubstructureNotifyMask);
        XSync (display, False);
    }

    ~DisplayWatch()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    /// Empty when usable, else why not.
    std::string problem() const
    {
        if (display == nullptr)    return "no X display (run it under xvfb-run)";
        if (! damageAvailable)     return "the X server has no DAMAGE extension";
        return {};
    }

    /// Starts the program, waits (at most `limitSeconds`) for its first drawing into a mapped
    /// window of its own and until 3 s after the start, then kills it.
    Launch measure (const std::string& program, const std::string& home, double limitSeconds)
    {
        forgetWindows();

        Launch launch;
        const auto start = Clock::now();
        const auto pid = startProcess (program, home);

        if (pid < 0)
            return launch;

        while (! launch.painted && millisecondsSince (start) < limitSeconds * 1000.0)
        {
            if (! waitForEvent (start, limitSeconds))
                continue;

            XEvent event;
            XNextEvent (display, &event);
            handle (event, pid, start, launch);
        }

        if (launch.painted)
        {
            const auto settleMs = settleSeconds * 1000.0 - millisecondsSince (start);

            if (settleMs > 0)
                usleep ((useconds_t) (settleMs * 1000.0));

            launch.settledMiB = statusMiB (pid, "VmRSS");
        }

        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
        return launch;
    }

private:
    static constexpr double settleSeconds = 3.0;

    bool waitForEvent (Clock::time_point start, double limitSeconds)
    {
        if (XPending (display) > 0)
            return true;

        pollfd connection { ConnectionNumber (display), POLLIN, 0 };
        const auto remainingMs = limitSeconds * 1000.0 - millisecondsSince (start);
        return poll (&connection, 1, std::max (1, (int) remainingMs)) > 0 && XPending (display) > 0;
    }

    void handle (const XEvent& event, pid_t pid, Clock::time_point start, Launch& launch)
    {
        if (event.type == CreateNotify && event.xcreatewindow.parent == root)
        {
            // Watched from its creation, so no drawing can come before the watch.
            damages[event.xcreatewindow.window] = XDamageCreate (display, event.xcreatewindow.window,
                                                                 XDamageReportNonEmpty);
        }
        else if (event.type == MapNotify && event.xmap.event == root && ownerOf (event.xmap.window) == pid)
        {
            if (mapped.empty())
                launch.mappedMs = millisecondsSince (start);

            mapped.push_back (event.xmap.window);
        }
        else if (event.type == damageEventBase + XDamageNotify)
        {
            const auto& damage = reinterpret_cast<const XDamageNotifyEvent&> (event);
            XDamageSubtract (display, damage.damage, None, None);

            if (std::find (mapped.begin(), mapped.end(), damage.drawable) != mapped.end())
            {
                launch.paintedMs = millisecondsSince (start);
                launch.peakMiB = statusMiB (pid, "VmHWM");
                launch.residentMiB = statusMiB (pid, "VmRSS");
                launch.painted = true;
            }
        }
    }

    /// The _NET_WM_PID of a window, or 0.
    pid_t ownerOf (Window window)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        pid_t owner = 0;

        if (XGetWindowProperty (display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                                &count, &remaining, &data) == Success
            && data != nullptr && format == 32 && count == 1)
            owner = (pid_t) *reinterpret_cast<unsigned long*> (data);

        if (data != nullptr)
            XFree (data);

        return owner;
    }

    void forgetWindows()
    {
        // The damage objects died with their windows; drain what the last run left queued.
        XSync (display, True);
        damages.clear();
        mapped.clear();
    }

    Display* display = nullptr;
    Window root = None;
    Atom pidAtom = None;
    bool damageAvailable = false;
    int damageEventBase = 0;
    std::map<Window, Damage> damages;
    std::vector<Window> mapped;
};

struct Series
{
    std::vector<double> mappedMs, paintedMs, peakMiB, residentMiB, settledMiB;
    int failures = 0;

    void add (const Launch& l)
    {
        if (! l.painted)
        {
            ++failures;
            return;
        }

        mappedMs.push_back (l.mappedMs);
        paintedMs.push_back (l.paintedMs);
        peakMiB.push_back (l.peakMiB);
        residentMiB.push_back (l.residentMiB);
        settledMiB.push_back (l.settledMiB);
    }
};

double median (std::vector<double> v)
{
    if (v.empty())
        return 0;

    std::sort (v.begin(), v.end());
    const auto n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

/// Median, spread, the ratio of the medians, and the median of the ratios run by run (which
/// holds better when the machine's speed drifts during the runs).
void printRow (const char* figure, const std::vector<double>& program, const std::vector<double>& bare)
{
    const auto [pMin, pMax] = std::minmax_element (program.begin(), program.end());
    const auto [bMin, bMax] = std::minmax_element (bare.begin(), bare.end());
    const auto p = median (program), b = median (bare);

    std::vector<double> pairRatios;

    for (size_t i = 0; i < std::min (program.size(), bare.size()); ++i)
        if (bare[i] > 0)
            pairRatios.push_back (program[i] / bare[i]);

    std::printf ("%-26s %8.1f (%6.1f..%6.1f) %8.1f (%6.1f..%6.1f) %7.2fx %7.2fx\n", figure, p, *pMin, *pMax,
                 b, *bMin, *bMax, b > 0 ? p / b : 0.0, median (pairRatios));
}

/// A fresh empty folder for the programs' HOME, so no earlier settings change what they do.
std::string makeHome()
{
    char path[] = "/tmp/startup-bench-XXXXXX";
    return mkdtemp (path) != nullptr ? std::string (path) : std::string ("/tmp");
}

} // namespace

int main (int argc, char** argv)
{
    const int runs = argc > 1 ? std::max (1, std::atoi (argv[1])) : 9;
    const std::string program = argc > 3 ? argv[2] : buildpaths::windowProgram;
    const std::string bare = argc > 3 ? argv[3] : buildpaths::bareWindow;
    constexpr double limitSeconds = 20.0;

    DisplayWatch watch;

    if (const auto problem = watch.problem(); ! problem.empty())
    {
        std::fprintf (stderr, "startup_bench: %s\n", problem.c_str());
        return 1;
    }

    const auto home = makeHome();

    // The warm-up runs fill the file cache and let the program write its first settings.
    watch.measure (program, home, limitSeconds);
    watch.measure (bare, home, limitSeconds);

    Series programSeries, bareSeries;

    for (int i = 0; i < runs; ++i)
    {
        programSeries.add (watch.measure (program, home, limitSeconds));
        bareSeries.add (watch.measure (bare, home, limitSeconds));
    }

    std::printf ("program: %s\nbare:    %s\n", program.c_str(), bare.c_str());
    std::printf ("%d alternating runs each after one warm-up; median (min..max)\n\n", runs);

    if (programSeries.paintedMs.empty() || bareSeries.paintedMs.empty())
    {
        std::printf ("no figures: program drew %d times, bare window %d times (of %d)\n",
                     (int) programSeries.paintedMs.size(), (int) bareSeries.paintedMs.size(), runs);
        return 1;
    }

    std::printf ("%-26s %-24s %-24s %-8s %s\n", "", "program", "bare window", "ratio", "by run");
    printRow ("window mapped (ms)", programSeries.mappedMs, bareSeries.mappedMs);
    printRow ("first paint (ms)", programSeries.paintedMs, bareSeries.paintedMs);
    printRow ("peak resident VmHWM (MiB)", programSeries.peakMiB, bareSeries.peakMiB);
    printRow ("resident VmRSS (MiB)", programSeries.residentMiB, bareSeries.residentMiB);
    printRow ("resident after 3 s (MiB)", programSeries.settledMiB, bareSeries.settledMiB);

    if (programSeries.failures + bareSeries.failures > 0)
        std::printf ("\nruns without a paint within %.0f s: program %d, bare window %d\n", limitSeconds,
                     programSeries.failures, bareSeries.failures);

    return 0;
}
