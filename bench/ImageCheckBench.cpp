// The one checked read of a 512 MiB image against sha256sum, and what holding it costs in
// memory. Prints figures; asserts nothing. Build in Release (-DDU_BENCH=ON), target
// image_check_bench; run it on an idle machine.
//
//  a) `device-updater-cli info IMAGE` (one read: BLAKE2b-512 of the file, SHA-256 of the
//     payload) and the window's check of a large image (FirmwareImage::openWithoutDigest,
//     ImageFileRead::of on its own thread as WindowSession does, adoptRead), against
//     `sha256sum IMAGE`; the file in the page cache for all of them (goal <= 1.25x).
//  b) memory: the peak RSS of `info`, and of this process while it holds the checked image
//     (a sealed memfd above 64 MiB), before and after every byte is read as a transfer does.

#include "update/CheckedImage.h"
#include "update/FirmwareImage.h"
#include "update/ImageFileRead.h"

#include <BuildPaths.h>
#include <SampleImage.h>

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace
{

using Clock = std::chrono::steady_clock;

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

struct ProcessRun
{
    double seconds = 0;
    int status = -1;
};

/// Runs `argv` with its output thrown away; its time. (The peak RSS of a program spawned from
/// this one would include this process's own at the exec: it is measured by /usr/bin/time,
/// which execs it from a small process of its own.)
ProcessRun run (std::vector<std::string> argv)
{
    std::vector<char*> args;

    for (auto& a : argv)
        args.push_back (a.data());

    args.push_back (nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

    ProcessRun result;
    pid_t pid = 0;
    const auto start = Clock::now();

    if (posix_spawnp (&pid, args[0], &actions, nullptr, args.data(), environ) == 0)
    {
        ::waitpid (pid, &result.status, 0);
        result.seconds = std::chrono::duration<double> (Clock::now() - start).count();
    }

    posix_spawn_file_actions_destroy (&actions);
    return result;
}

/// A field of /proc/self/status (or /proc/meminfo), in KiB.
long kib (const char* file, const std::string& field)
{
    std::ifstream in (file);

    for (std::string line; std::getline (in, line);)
        if (line.rfind (field + ":", 0) == 0)
            return std::stol (line.substr (field.size() + 1));

    return -1;
}

/// The window's check of a large image: the header at once, the whole read off the message
/// thread, then adopted.
double windowCheck (const juce::String& path, FirmwareImage& image)
{
    const auto start = Clock::now();
    image.openWithoutDigest (path);
    ImageFileRead::Result read;
    std::thread check ([&] { read = ImageFileRead::of (path, FirmwareImage::payloadOf); });
    check.join();
    image.adoptRead (read);
    return std::chrono::duration<double> (Clock::now() - start).count();
}

} // namespace

int main()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("du-check-bench", {}, false);
    folder.createDirectory();
    const auto file = folder.getChildFile ("512mib.bin");

    {
        hidsim::SampleImage sample;
        sample.formatVersion = 0;
        sample.payloadSize = 512u * 1024 * 1024 - 4096;
        const auto bytes = sample.build();
        file.replaceWithData (bytes.data(), bytes.size());
    }

    const auto path = file.getFullPathName().toStdString();
    run ({ "cat", path });   // into the page cache

    std::vector<double> sha, info, window;

    for (int i = 0; i < 3; ++i)
    {
        sha.push_back (run ({ "sha256sum", path }).seconds);
        info.push_back (run ({ buildpaths::cliProgram, "info", path }).seconds);
        FirmwareImage image;
        window.push_back (windowCheck (file.getFullPathName(), image));
    }

    const auto peakFile = folder.getChildFile ("peak.txt");
    run ({ "/usr/bin/time", "-f", "%M", "-o", peakFile.getFullPathName().toStdString(), buildpaths::cliProgram, "info", path });
    const auto infoPeak = peakFile.loadFileAsString().getLargeIntValue();
    const auto reference = median (sha);
    std::printf ("a) %s, %lld bytes, in the page cache (median of 3)\n", file.getFileName().toRawUTF8(), (long long) file.getSize());
    std::printf ("   sha256sum                       %8.3f s  (the reference)\n", reference);
    std::printf ("   device-updater-cli info         %8.3f s  ratio %.3f\n", median (info), median (info) / reference);
    std::printf ("   the window's check              %8.3f s  ratio %.3f\n", median (window), median (window) / reference);

    // b) memory
    const auto rssBefore = kib ("/proc/self/status", "VmRSS");
    const auto shmemBefore = kib ("/proc/meminfo", "Shmem");
    FirmwareImage image;
    windowCheck (file.getFullPathName(), image);
    const auto& bytes = image.getChecked()->getFileBytes();
    std::printf ("b) memory (KiB)\n");
    std::printf ("   info, peak RSS                   %8lld%s\n", (long long) infoPeak, infoPeak > 0 ? "" : "  (no /usr/bin/time here)");
    std::printf ("   held after the check: %s\n", bytes.isSealedCopy() ? "a sealed memfd, mapped read-only" : "the heap");
    std::printf ("     this process's RSS growth      %8ld  (RssAnon %ld, RssShmem %ld)\n", kib ("/proc/self/status", "VmRSS") - rssBefore,
                 kib ("/proc/self/status", "RssAnon"), kib ("/proc/self/status", "RssShmem"));
    std::printf ("     the system's shared memory     %8ld  (growth of Shmem in /proc/meminfo)\n", kib ("/proc/meminfo", "Shmem") - shmemBefore);

    // Every byte read, as a transfer reads them.
    unsigned sum = 0;

    for (juce::int64 at = 0; at < bytes.getSize(); at += 4096)
        sum += bytes.data()[at];

    std::printf ("     after every page was read      %8ld  (RssAnon %ld, RssShmem %ld)%s\n", kib ("/proc/self/status", "VmRSS") - rssBefore,
                 kib ("/proc/self/status", "RssAnon"), kib ("/proc/self/status", "RssShmem"), sum == 1 ? " " : "");

    folder.deleteRecursively();
    return 0;
}
