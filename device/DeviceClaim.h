#pragma once

#include "device/DeviceWriteLock.h"

#include <juce_core/juce_core.h>

#include <hidapi.h>

#include <memory>

/**
    The right to talk to one device, for one purpose: writing firmware, or asking the device
    for its version. A claim holds the device's lock (DeviceWriteLock) for as long as it lives,
    so that no other program writes or asks the device meanwhile.

    Within this process the two purposes are ordered rather than refused: a writer that finds
    a version request of this process under way waits for it to end (at most
    maxWaitForQueryMs), so that the program never reports itself as the device's other writer.
    A version request that finds the device claimed in any way does not ask it.

    Threading: any thread; a claim may be released on another thread than the one that took
    it. Waiting writers block their own thread, never the message thread's work (the write
    thread takes its claim itself).
*/
class DeviceClaim final
{
public:
    enum class Purpose { write, query };

    enum class Result
    {
        acquired,
        busy,        ///< another writer (or, for a query, anything) uses the device
        unavailable  ///< the device's lock could not be taken: getProblem says why
    };

    static constexpr int maxWaitForQueryMs = 3000;

    DeviceClaim (const juce::String& devicePath, Purpose purpose);
    ~DeviceClaim();

    Result getResult() const noexcept           { return result; }
    bool isHeld() const noexcept                { return result == Result::acquired; }

    /// Why the lock could not be taken (unavailable), as words for a sentence; else empty.
    const juce::String& getProblem() const noexcept { return problem; }

    /// Opens the claimed device with the HID layer (openHidPath), only when the open reached
    /// the node that the claim locked (DeviceWriteLock::locksNodeAt, checked after the open):
    /// a node made again for another unit between the claim and the open is closed again and
    /// not given. Null when not held, not openable or not the locked node. Close the handle
    /// before the claim goes.
    hid_device* openDevice() const;

private:
    void release();

    juce::String path;
    Purpose purpose;
    Result result = Result::unavailable;
    juce::String problem;
    bool registered = false;
    std::unique_ptr<DeviceWriteLock> lock;

    JUCE_DECLARE_NON_COPYABLE (DeviceClaim)
};
