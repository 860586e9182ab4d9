// Timings of the firmware update engine against the simulated device. Prints figures; asserts
// nothing. Build in Release: cmake -DCMAKE_BUILD_TYPE=Release -DDU_BENCH=ON, target update_bench.
//
//  a) 4 MiB payload into an instant device: a whole HID_Write_Thread run against a bare loop of
//     the same 65-byte hid_write calls (target ratio <= 1.05).
//  b) 256 KiB payload into a device that takes one report per 1 ms: the whole run against
//     reports x 1 ms (target ratio <= 1.01).
//  c) FirmwareImage::open of a 1 GiB sparse image against a 1 KiB one: time and peak memory
//     (the whole file is read once and held; image_check_bench has the 512 MiB figures).

#include "update/CheckedImage.h"
#include "update/FirmwareImage.h"
#include "update/HID_Write_Thread.h"

#include <HidSim.h>
#include <SampleImage.h>

#include <hidapi.h>
#include <juce_events/juce_events.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <thread>

namespace
{

using Clock = std::chrono::steady_clock;
const std::string path = "sim:bench";

double seconds (Clock::duration d)  { return std::chrono::duration<double> (d).count(); }

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

long peakRssKiB()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void plug (std::chrono::microseconds period)
{
    hidsim::reset();
    hidsim::DeviceConfig c;
    c.path = path;
    c.vendorId = 0x1234;
    c.productId = 0xABCD;
    c.reportPeriod = period;
    hidsim::addDevice (c);
}

juce::File writeImage (const juce::File& folder, const char* name, std::uint32_t payloadSize)
{
    hidsim::SampleImage s;
    s.formatVersion = 0;
    s.payloadSize = payloadSize;
    const auto bytes = s.build();
    auto f = folder.getChildFile (name);
    f.replaceWithData (bytes.data(), bytes.size());
    return f;
}

/// Times the run's body, from "StepUpdateStart" to the final event (claim, open, drain, keep
/// awake, transfer, close), and its sending alone: from "StepFlashWritting" to the last
/// block's progress.
struct BodyTimer final : public HID_Write_Thread::Listener
{
    void handleUpdateEvent (juce::String name, const void* value, int valueSize) override
    {
        float percent = 0;

        if (name == "progress" && valueSize == (int) sizeof (percent))
            std::memcpy (&percent, value, sizeof (percent));

        if (name == "StepUpdateStart")
            start = Clock::now();
        else if (name == "StepFlashWritting")
            writing = Clock::now();
        else if (name == "progress" && percent >= 100.0f)
            sent = Clock::now();
        else if (name == "StepUpdateFinish" || name == "StepUpdateFail")
            end = Clock::now();
    }

    Clock::time_point start, writing, sent, end;
};

double lastBody = 0, lastSending = 0, lastLoopWrites = 0;

/// One whole run of the write thread; seconds from startUpdate to the end of the thread
/// (JUCE notices the end in steps of 2 ms). The body alone goes to lastBody.
double runThread (FirmwareImage& image, int startDelayMs)
{
    HID_Write_Thread thread (&image);
    BodyTimer timer;
    thread.addListener (&timer);
    thread.setDevicePath (path);
    thread.setStartDelayMs (startDelayMs);
    const auto start = Clock::now();
    thread.startUpdate();
    thread.waitForThreadToExit (-1);
    lastBody = seconds (timer.end - timer.start);
    lastSending = seconds (timer.sent - timer.writing);
    return seconds (Clock::now() - start);
}

/// The same reports as the thread sends, written in a bare loop from the bytes in memory.
double runBareLoop (const FirmwareImage& image, FirmwareImage&)
{
    const auto& checked = *image.getChecked();
    const auto blocks = checked.getBlockCount();
    const auto* block = checked.getSentBytes();
    std::array<unsigned char, 65> report {};
    report[1] = 1;

    const auto start = Clock::now();
    auto* device = hid_open_path (path.c_str());
    const auto writesStart = Clock::now();

    for (std::uint32_t b = 0; b < blocks; ++b, block += 540)
    {
        for (int i = 0; i < 9; ++i)
        {
            report[2] = static_cast<unsigned char> (i);
            std::copy_n (block + i * 60, 60, report.begin() + 5);
            hid_write (device, report.data(), report.size());
        }
    }

    lastLoopWrites = seconds (Clock::now() - writesStart);
    hid_close (device);
    return seconds (Clock::now() - start);
}

/// The bare loop on a thread of its own, as the write thread runs (a fresh thread also
/// gets a fresh allocator arena for the simulator's report log).
double runBareLoopOnThread (const FirmwareImage& image, FirmwareImage& reader)
{
    double result = 0;
    std::thread t ([&] { result = runBareLoop (image, reader); });
    t.join();
    return result;
}

/// The bare loop on a juce::Thread started as the write thread is (highest priority): the
/// same kind of thread, so that the ratio is the write thread's own cost.
double runBareLoopOnJuceThread (const FirmwareImage& image, FirmwareImage& reader)
{
    struct Loop final : public juce::Thread
    {
        Loop (const FirmwareImage& i, FirmwareImage& r) : juce::Thread ("bare loop"), image (i), reader (r) {}
        void run() override { result = runBareLoop (image, reader); }
        const FirmwareImage& image;
        FirmwareImage& reader;
        double result = 0;
    } loop (image, reader);

    loop.startThread (juce::Thread::Priority::highest);
    loop.waitForThreadToExit (-1);
    return loop.result;
}

} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("du-bench", {}, false);
    folder.createDirectory();

    // c) opening a huge sparse image (first, while the peak memory is still the start-up's)
    {
        const auto small = writeImage (folder, "1kib.bin", 1024 - 572 - 96);
        hidsim::SampleImage s;
        s.formatVersion = 0;
        s.payloadSize = 1u << 30;
        auto bytes = s.build();
        bytes.resize (s.payloadOffset());
        const auto huge = folder.getChildFile ("1gib.bin");
        huge.replaceWithData (bytes.data(), bytes.size());
        // the payload is a hole: the file is extended without writing it
        { juce::FileOutputStream out (huge); out.setPosition ((1 << 30) - 1 + static_cast<juce::int64> (s.payloadOffset())); out.writeByte (0); }

        // the same, with a notes size field that claims the whole file
        hidsim::SampleImage::put32 (bytes, 552, 1u << 30);
        const auto hugeNotes = folder.getChildFile ("1gib-notes.bin");
        hugeNotes.replaceWithData (bytes.data(), bytes.size());
        { juce::FileOutputStream out (hugeNotes); out.setPosition ((1 << 30) - 1 + static_cast<juce::int64> (s.payloadOffset())); out.writeByte (0); }

        std::printf ("c) FirmwareImage::open (median of 51; of 3 for 1 GiB)   time        peak RSS growth\n");

        for (const auto& f : { small, huge, hugeNotes })
        {
            std::vector<double> times;
            const auto before = peakRssKiB();

            for (int i = 0; i < (f.getSize() > (1 << 20) ? 3 : 51); ++i)
            {
                FirmwareImage image;
                const auto start = Clock::now();
                image.open (f.getFullPathName());
                times.push_back (seconds (Clock::now() - start));
            }

            std::printf ("   %-14s %11lld bytes  %8.1f us  %6ld KiB\n", f.getFileName().toRawUTF8(),
                         static_cast<long long> (f.getSize()), median (times) * 1e6, peakRssKiB() - before);
        }
    }

    // a) instant device
    {
        const auto file = writeImage (folder, "4mib.bin", 4u * 1024 * 1024);
        FirmwareImage image;
        image.open (file.getFullPathName());
        const auto reports = (4u * 1024 * 1024 / 540) * 9;
        std::vector<double> threadTimes, threadTimesWithDelay, loopTimes, threadLoopTimes, bodyTimes, loopWrites, sending, juceLoopWrites;

        for (int i = 0; i < 15; ++i)
        {
            plug (std::chrono::microseconds (0));
            loopTimes.push_back (runBareLoop (image, image));
            plug (std::chrono::microseconds (0));
            threadLoopTimes.push_back (runBareLoopOnThread (image, image));
            loopWrites.push_back (lastLoopWrites);
            plug (std::chrono::microseconds (0));
            runBareLoopOnJuceThread (image, image);
            juceLoopWrites.push_back (lastLoopWrites);
            plug (std::chrono::microseconds (0));
            threadTimes.push_back (runThread (image, 0));
            bodyTimes.push_back (lastBody);
            sending.push_back (lastSending);
            plug (std::chrono::microseconds (0));
            threadTimesWithDelay.push_back (runThread (image, 10));
        }

        const auto mainLoop = median (loopTimes), loop = median (threadLoopTimes);
        const auto thread = median (threadTimes), withDelay = median (threadTimesWithDelay);
        std::printf ("a) 4 MiB, %u reports, instant device (median of 15)\n", reports);
        std::printf ("   bare hid_write loop, main thread %8.2f ms\n", mainLoop * 1e3);
        std::printf ("   bare hid_write loop, own thread  %8.2f ms  (the reference)\n", loop * 1e3);
        std::printf ("   bare loop's writes alone         %8.2f ms\n", median (loopWrites) * 1e3);
        std::printf ("   the same on a juce::Thread       %8.2f ms\n", median (juceLoopWrites) * 1e3);
        std::printf ("   HID_Write_Thread sending         %8.2f ms  ratio %.3f against the writes alone, %.3f on a juce::Thread\n",
                     median (sending) * 1e3, median (sending) / median (loopWrites), median (sending) / median (juceLoopWrites));
        std::printf ("   HID_Write_Thread body (events)   %8.2f ms  ratio %.3f\n", median (bodyTimes) * 1e3, median (bodyTimes) / loop);
        std::printf ("   HID_Write_Thread, no start delay %8.2f ms  ratio %.3f\n", thread * 1e3, thread / loop);
        std::printf ("   HID_Write_Thread, 10 ms delay   %8.2f ms  ratio %.3f\n", withDelay * 1e3, withDelay / loop);
    }

    // b) paced device
    {
        const auto file = writeImage (folder, "256kib.bin", 256u * 1024);
        FirmwareImage image;
        image.open (file.getFullPathName());
        const auto reports = (256u * 1024 / 540) * 9;
        plug (std::chrono::microseconds (1000));
        const auto total = runThread (image, 0);
        const auto body = lastBody;
        plug (std::chrono::microseconds (1000));
        const auto totalWithDelay = runThread (image, 10);
        const auto ideal = reports * 1e-3;
        std::printf ("b) 256 KiB, %u reports, one report per 1 ms\n", reports);
        std::printf ("   ideal (reports x 1 ms)          %8.2f ms\n", ideal * 1e3);
        std::printf ("   HID_Write_Thread body (events)   %8.2f ms  ratio %.4f\n", body * 1e3, body / ideal);
        std::printf ("   HID_Write_Thread, no start delay %8.2f ms  ratio %.4f\n", total * 1e3, total / ideal);
        std::printf ("   HID_Write_Thread, 10 ms delay   %8.2f ms  ratio %.4f\n", totalWithDelay * 1e3, totalWithDelay / ideal);
    }

    folder.deleteRecursively();
    hidsim::reset();
    return 0;
}
