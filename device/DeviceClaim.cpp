/*
 * Takes the right to a device in two steps, an entry in a process-wide map and then the device's
 * own lock, and gives both back in release(). The constructor leaves the outcome in result; a
 * claim that the map refuses never tries the lock.
 */
#include "device/DeviceClaim.h"

#include "device/HidApiLock.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace
{

/// The devices this process has claimed, with the purpose of each claim.
struct ClaimRegistry
{
    std::mutex mutex;
    std::condition_variable released;
    std::map<juce::String, DeviceClaim::Purpose> claims;
};

ClaimRegistry& registry()
{
    static ClaimRegistry instance;
    return instance;
}

} // namespace

DeviceClaim::DeviceClaim (const juce::String& devicePath, Purpose claimPurpose)
    : path (devicePath), purpose (claimPurpose)
{
    auto& r = registry();

    {
        std::unique_lock<std::mutex> hold (r.mutex);

        if (purpose == Purpose::write)
        {
            // Our own version request ends within its answer's time-out.
            r.released.wait_for (hold, std::chrono::milliseconds (maxWaitForQueryMs), [&]
            {
                const auto found = r.claims.find (path);
                return found == r.claims.end() || found->second != Purpose::query;
            });
        }

        // A query comes here without waiting. A writer may still find a query whose time ran out,
        // or another writer.
        if (r.claims.count (path) != 0)
        {
            result = Result::busy;
            return;
        }

        r.claims.emplace (path, purpose);
        registered = true;
    }

    // Taken outside the registry's mutex: the entry already keeps this process's other claims off
    // the path.
    lock = std::make_unique<DeviceWriteLock> (path);

    switch (lock->getResult())
    {
        case DeviceWriteLock::Result::acquired:
            result = Result::acquired;
            return;

        case DeviceWriteLock::Result::busy:
            result = Result::busy;
            break;

        case DeviceWriteLock::Result::unavailable:
            result = Result::unavailable;
            problem = lock->getProblem();
            break;
    }

    release();
}

DeviceClaim::~DeviceClaim()
{
    release();
}

void DeviceClaim::release()
{
    // The lock goes before the entry: a writer woken below takes its own lock at once and would
    // find this one busy.
    lock.reset();

    // A claim that the map refused must not erase the entry of the claim that holds the path.
    if (! std::exchange (registered, false))
        return;

    auto& r = registry();

    {
        const std::lock_guard<std::mutex> hold (r.mutex);
        r.claims.erase (path);
    }

    r.released.notify_all();
}

hid_device* DeviceClaim::openDevice() const
{
    if (! isHeld())
        return nullptr;

    auto* device = openHidPath (path);

    if (device != nullptr && ! lock->locksNodeAt (path))
    {
        hid_close (device);
        return nullptr;
    }

    return device;
}
