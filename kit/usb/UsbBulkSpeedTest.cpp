#include "UsbBulkSpeedTest.h"

#include "UsbBulkDevice.h"

#include <cstdio>
#include <vector>

namespace
{
    constexpr juce::uint16 testVendorId = 0x9527;
    constexpr juce::uint16 testProductId = 0x0084;
    constexpr juce::uint8 testOutEndpoint = 0x02;
    constexpr juce::uint8 testInEndpoint = 0x86;

    constexpr int chunkBytes = 0x1000000;           // 16 MiB per transfer
    constexpr juce::int64 phaseBytes = 0x10000000;        // 256 MiB per direction
    constexpr unsigned int transferTimeoutMs = 1000;
    constexpr double progressIntervalMs = 500.0;

    /// Counts the bytes of one direction and prints its speed line.
    class PhaseMeter
    {
    public:
        explicit PhaseMeter (const char* directionName) : direction (directionName) {}

        bool isDone() const noexcept    { return counted >= phaseBytes; }

        /// Counts `bytes`; prints a line for the first transfer and then at most every 500 ms.
        void count (int bytes)
        {
            counted += bytes;
            const auto now = juce::Time::getMillisecondCounterHiRes();

            if (lastLineMs < 0.0 || now - lastLineMs > progressIntervalMs)
            {
                print();
                lastLineMs = now;
            }
        }

        void print() const
        {
            // Whole milliseconds as the clock gives them; never less than one, so that a
            // phase over before the first tick shows a figure rather than infinity.
            const auto elapsedMs = juce::jmax (1.0, juce::Time::getMillisecondCounterHiRes() - startMs);
            const auto rate = (double) counted / elapsedMs / 1.024 / 1024.0;
            const auto amount = (double) counted / 1024.0 / 1024.0;
            std::printf ("%s speed %.2f MB/s @ %.2f MB\r", direction, rate, amount);
            std::fflush (stdout);
        }

    private:
        const char* const direction;
        const double startMs = juce::Time::getMillisecondCounterHiRes();
        double lastLineMs = -1.0;
        juce::int64 counted = 0;
    };

    /// Moves 16 MiB at a time until 256 MiB have moved or a transfer moves nothing; a failed read
    /// is reported, a failed write only ends the phase.
    void runPhase (UsbBulkDevice& device, std::vector<juce::uint8>& buffer, bool reading)
    {
        PhaseMeter meter (reading ? "in" : "out");

        while (! meter.isDone())
        {
            const auto moved = reading ? device.readBulk (buffer.data(), chunkBytes, transferTimeoutMs)
                                       : device.writeBulk (buffer.data(), chunkBytes, transferTimeoutMs);

            if (moved < 0 && reading)
                std::printf ("read error %d \n", moved);

            if (moved <= 0)
                break;

            meter.count (moved);
        }

        meter.print();
    }
}

void runBulkSpeedTest (libusb_context* context)
{
    UsbBulkDevice device (context);

    if (! device.open (testVendorId, testProductId, UsbBulkDevice::anyLocation, UsbBulkDevice::anyLocation)
         || device.getHandle() == nullptr)
        return;

    device.selectInterface (0, 0, 0);
    device.setEndpoint (testOutEndpoint);
    device.setEndpoint (testInEndpoint);

    std::vector<juce::uint8> buffer ((size_t) chunkBytes);
    const char marker[] = "1234567890";
    std::copy (std::begin (marker), std::end (marker), buffer.begin());

    runPhase (device, buffer, false);
    runPhase (device, buffer, true);
}
