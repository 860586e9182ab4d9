// Reading away what a device has queued, within bounds.

#include "device/HidApiLock.h"
#include "device/HidDevice.h"
#include "device/InputDrain.h"

#include <HidSim.h>

#include <gtest/gtest.h>

TEST (InputDrain, ReadsAwayWhatIsQueuedAndGivesUpOnADeviceThatNeverStops)
{
    // empty is the expected result of drain: true when the queue was read to its end, false when
    // it gave up or the device failed.
    struct Case { const char* name; int pending; bool floods; bool vanishes; bool empty; };

    const Case cases[] {
        { "nothing queued",          0,  false, false, true },
        { "three reports queued",    3,  false, false, true },
        { "more than the kernel keeps", 100, false, false, true },
        { "always a report waiting", 0,  true,  false, false },
        { "gone",                    1,  false, true,  false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        hidsim::reset();
        // Declared after the reset and alive until the end of the iteration, so the layer is still
        // up when hid_close runs.
        const HidDevice hidLayer;

        hidsim::DeviceConfig config;
        config.path = "sim:drained";
        config.floodsInput = c.floods;
        config.pendingInput.assign ((size_t) c.pending, hidsim::Report (64, 0x42));
        hidsim::addDevice (config);

        auto* device = openHidPath ("sim:drained");
        ASSERT_NE (device, nullptr);

        // Removed after the open, so drain gets a valid handle whose device is gone. Its one
        // queued report must not make the result true.
        if (c.vanishes)
            hidsim::removeDevice ("sim:drained");

        EXPECT_EQ (InputDrain::drain (device), c.empty);

        // A flooding device has no end to its queue, so pendingInput says nothing there; returning
        // at all is what shows the bound.
        if (c.floods)
        {
            EXPECT_EQ (hidsim::state ("sim:drained").writeCalls, 0) << "nothing is sent while draining";
        }
        else if (! c.vanishes)
        {
            EXPECT_EQ (hidsim::state ("sim:drained").pendingInput, 0u);
        }

        // The device is left non-blocking: a read with nothing queued returns at once.
        if (! c.floods && ! c.vanishes)
        {
            unsigned char report[65] {};
            EXPECT_EQ (hid_read (device, report, 64), 0);
        }

        hid_close (device);
    }

    // There is no fixture here, so the last case's device has to be cleared by hand.
    hidsim::reset();
}
