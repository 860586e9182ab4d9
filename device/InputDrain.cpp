/*
 * Discards queued reports one by one until a read comes back empty.
 */
#include "device/InputDrain.h"

#include <juce_core/juce_core.h>

#include <array>

bool InputDrain::drain (hid_device* device)
{
    if (device == nullptr)
        return false;

    // A blocking hid_read would wait on an empty queue instead of returning 0.
    hid_set_nonblocking (device, 1);

    const auto started = juce::Time::getMillisecondCounter();
    std::array<unsigned char, 65> report {};

    for (int reads = 0; reads < maxReports; ++reads)
    {
        const auto received = hid_read (device, report.data(), report.size() - 1);

        if (received == 0)
            return true;

        // Unsigned subtraction keeps the elapsed time right when the counter wraps.
        if (received < 0 || juce::Time::getMillisecondCounter() - started >= (juce::uint32) maxMilliseconds)
            return false;
    }

    return false;
}
