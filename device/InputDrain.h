#pragma once

#include <hidapi.h>

/// Reads away the input reports an open device has queued, so that none of them is later
/// taken for an answer. Bounded: at most maxReports reads and maxMilliseconds, whichever
/// comes first, so a device that always has a report waiting holds its caller (and the
/// device's lock) no longer than that, and a stop is honoured soon after.
///
/// Leaves the device in non-blocking mode. True when the queue was found empty; false when
/// the bound ended the draining (the device keeps sending, so what it sends next cannot be
/// told from an answer) or a read failed (the device is gone).
///
/// Threading: the thread that uses the device; no lock is needed.
namespace InputDrain
{
    /// The kernel keeps 64 reports of a hidraw node: more than that in a row is a flood.
    constexpr int maxReports = 256;
    constexpr int maxMilliseconds = 100;

    bool drain (hid_device* device);
}
