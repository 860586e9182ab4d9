#include "BuildPaths.h"
#include "Eventually.h"

#include <gtest/gtest.h>

#include <umockdev.h>

#include "kit/usb/VekLibUSBManager.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#if defined (__SANITIZE_THREAD__)
// umockdev's worker thread and the libraries it drives (glib, and libudev, which the test and the
// watcher's thread both call) are not built for ThreadSanitizer; their internal accesses are not
// this program's. One definition for the whole test executable.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libumockdev.so.0\n"
           "race:libglib-2.0.so.0\n"
           "race:libudev.so.1\n";
}
#endif

using Source = VekLibUSBManager::NotificationSource;

namespace
{

/// Every call any listener of a test received, in order.
class EventLog final
{
public:
    struct Entry
    {
        int listenerId;
        int event;
        juce::Thread::ThreadID thread;

        bool operator== (const Entry& other) const
        {
            return listenerId == other.listenerId && event == other.event;
        }
    };

    void record (int listenerId, int event)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        entries.push_back ({ listenerId, event, juce::Thread::getCurrentThreadId() });
    }

    std::vector<Entry> snapshot() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return entries;
    }

    size_t size() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return entries.size();
    }

private:
    mutable std::mutex mutex;
    std::vector<Entry> entries;
};

std::ostream& operator<< (std::ostream& out, const EventLog::Entry& entry)
{
    return out << "(listener " << entry.listenerId << ", event " << entry.event << ")";
}

class RecordingListener final : public VekLibUSBManager::Listener
{
public:
    RecordingListener (int listenerId, EventLog& logToUse) : id (listenerId), log (logToUse) {}

    void usbDeviceChanged (int event) override
    {
        log.record (id, event);
        ++calls;

        if (onCall)
            onCall();
    }

    const int id;
    EventLog& log;
    std::atomic<int> calls { 0 };
    std::function<void()> onCall;
};

/// umockdev's record of one USB device (no interfaces) on bus 1, with the given ids.
std::string usbDeviceRecord (std::uint16_t vendorId, std::uint16_t productId, int port)
{
    const auto hex4 = [] (unsigned value, bool upper)
    {
        char text[8];
        std::snprintf (text, sizeof (text), upper ? "%04X" : "%04x", value & 0xFFFFu);
        return std::string (text);
    };
    const auto littleEndian = [&] (std::uint16_t value)
    {
        return hex4 ((unsigned) ((value & 0xFF) << 8) | (unsigned) (value >> 8), true);
    };

    // Device descriptor with the ids, then one configuration with a vendor interface and two
    // bulk endpoints.
    const std::string descriptors = "1201000200000040" + littleEndian (vendorId) + littleEndian (productId)
                                  + "00010102030109022000010100803209040000" "02FF0000000705810240000007050202400000";
    const int devnum = port + 1;
    char number[16];
    std::snprintf (number, sizeof (number), "%03d", devnum);
    const std::string node = std::string ("bus/usb/001/") + number;

    std::string record;
    record += "P: /devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string (port) + "\n";
    record += "N: " + node + "=" + descriptors + "\n";
    record += "E: DEVNAME=/dev/" + node + "\n";
    record += "E: DEVTYPE=usb_device\nE: DRIVER=usb\n";
    record += "E: PRODUCT=" + hex4 (vendorId, false) + "/" + hex4 (productId, false) + "/100\n";
    record += "E: TYPE=0/0/0\nE: BUSNUM=001\nE: DEVNUM=" + std::string (number) + "\n";
    record += "E: MAJOR=189\nE: MINOR=" + std::to_string (devnum - 1) + "\nE: SUBSYSTEM=usb\n";
    record += "A: busnum=1\\n\nA: devnum=" + std::to_string (devnum) + "\\n\nA: speed=480\\n\n";
    record += "A: idVendor=" + hex4 (vendorId, false) + "\\n\nA: idProduct=" + hex4 (productId, false) + "\\n\n";
    record += "A: manufacturer=WatcherTest\\n\nA: product=Port " + std::to_string (port) + "\\n\n";
    record += "A: bConfigurationValue=1\\n\nA: bNumConfigurations=1\\n\n";
    record += "A: dev=189:" + std::to_string (devnum - 1) + "\\n\n";
    record += "H: descriptors=" + descriptors + "\n";
    return record;
}

std::string usbDeviceSyspath (int port)
{
    return "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string (port);
}

const char* const hidrawSyspath =
    "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/0003:1234:ABCD.0001/hidraw/hidraw0";

/// Threads of this process whose name is exactly the given one.
int countThreadsNamed (const std::string& name)
{
    int count = 0;

    if (auto* dir = opendir ("/proc/self/task"))
    {
        while (auto* entry = readdir (dir))
        {
            if (entry->d_name[0] == '.')
                continue;

            std::ifstream comm (std::string ("/proc/self/task/") + entry->d_name + "/comm");
            std::string threadName;

            if (std::getline (comm, threadName) && threadName == name)
                ++count;
        }

        closedir (dir);
    }

    return count;
}

/// True when the thread of this process with that id is asleep in a futex wait (as a thread
/// waiting for a lock held by another is).
bool isWaitingOnALock (pid_t threadId)
{
    const std::string task = "/proc/self/task/" + std::to_string (threadId);

    std::ifstream statFile (task + "/stat");
    std::string stat;
    std::getline (statFile, stat);
    const auto afterName = stat.rfind (')');   // the state follows the name, which may hold spaces

    if (afterName == std::string::npos || afterName + 2 >= stat.size() || stat[afterName + 2] != 'S')
        return false;

    std::ifstream syscallFile (task + "/syscall");
    long number = -1;
    return (syscallFile >> number) && number == SYS_futex;
}

//==============================================================================
/// A testbed made before the watcher (so libusb and libudev see the emulated /sys and /dev),
/// and the watcher, destroyed before the testbed.
class UsbWatcherMockdev : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testbed = umockdev_testbed_new();
        ASSERT_TRUE (umockdev_in_mock_environment()) << "run with LD_PRELOAD=libumockdev-preload.so.0";

        // Added before the watcher exists, so its own "add" uevents reach nobody; the tests send
        // theirs on its hidraw node.
        GError* error = nullptr;
        const bool added = umockdev_testbed_add_from_file (testbed, (std::string (buildpaths::umockdevFolder) + "/hidraw-device.umockdev").c_str(), &error);
        ASSERT_TRUE (added) << (error != nullptr ? error->message : "");

        watcher = VekLibUSBManager::getInstance();
        ASSERT_NE (watcher, nullptr);
        ASSERT_TRUE (watcher->hasSystemMonitor());
    }

    void TearDown() override
    {
        VekLibUSBManager::deleteInstance();

        if (testbed != nullptr)
            g_object_unref (testbed);
    }

    void plugUsbDevice (std::uint16_t vendorId, std::uint16_t productId, int port)
    {
        GError* error = nullptr;
        const bool added = umockdev_testbed_add_from_string (testbed, usbDeviceRecord (vendorId, productId, port).c_str(), &error);
        ASSERT_TRUE (added) << (error != nullptr ? error->message : "");   // umockdev sends the "add"
    }

    void unplugUsbDevice (int port)
    {
        uevent (usbDeviceSyspath (port), "remove");
        umockdev_testbed_remove_device (testbed, usbDeviceSyspath (port).c_str());
    }

    void uevent (const std::string& syspath, const char* action)
    {
        umockdev_testbed_uevent (testbed, syspath.c_str(), action);
    }

    /// Sends alternating "add" and "remove" uevents on the hidraw node, never more than a few
    /// ahead of the watcher: the emulated netlink socket holds only a handful of messages.
    void sendHidrawEvents (int numEvents)
    {
        const int delivered = count (Source::systemMonitor);

        for (int i = 0; i < numEvents; ++i)
        {
            ASSERT_TRUE (eventually ([&] { return count (Source::systemMonitor) >= delivered + i - 4; }));
            uevent (hidrawSyspath, i % 2 == 0 ? "add" : "remove");
        }
    }

    int count (Source source) const   { return watcher->getNotificationCount (source); }

    UMockdevTestbed* testbed = nullptr;
    VekLibUSBManager* watcher = nullptr;
    EventLog log;
};

//==============================================================================
TEST_F (UsbWatcherMockdev, HidrawArrivalAndRemovalReachEveryListenerInOrderOnTheWatcherThread)
{
    RecordingListener a (1, log), b (2, log);
    watcher->addListener (&a);
    watcher->addListener (&b);
    watcher->addListener (&a);   // added twice: hears every event twice

    uevent (hidrawSyspath, "add");
    ASSERT_TRUE (eventually ([&] { return log.size() >= 3; }));
    uevent (hidrawSyspath, "remove");
    ASSERT_TRUE (eventually ([&] { return count (Source::systemMonitor) >= 2; }));

    const std::vector<EventLog::Entry> expected { { 1, 1, nullptr }, { 2, 1, nullptr }, { 1, 1, nullptr },
                                                  { 1, 2, nullptr }, { 2, 2, nullptr }, { 1, 2, nullptr } };
    const auto entries = log.snapshot();
    EXPECT_EQ (entries, expected);

    const auto watcherThread = watcher->getThreadId();

    for (const auto& entry : entries)
        EXPECT_EQ (entry.thread, watcherThread);

    EXPECT_EQ (count (Source::libusbHotplug), 0);
}

TEST_F (UsbWatcherMockdev, OtherActionsAreIgnoredAndNobodyHearsAnythingAfterUnwatchAllDevices)
{
    RecordingListener a (1, log);
    watcher->addListener (&a);
    watcher->watchDevice (0x0483, 0x5550);

    uevent (hidrawSyspath, "change");
    uevent (hidrawSyspath, "add");
    ASSERT_TRUE (eventually ([&] { return count (Source::systemMonitor) >= 1; }));
    EXPECT_EQ (log.snapshot(), (std::vector<EventLog::Entry> { { 1, 1, nullptr } }));

    watcher->unwatchAllDevices();
    EXPECT_TRUE (watcher->getWatchedDevices().isEmpty());

    uevent (hidrawSyspath, "remove");
    plugUsbDevice (0x0483, 0x5550, 3);
    ASSERT_TRUE (eventually ([&] { return count (Source::systemMonitor) >= 3; }));
    EXPECT_EQ (log.size(), 1u);
    EXPECT_EQ (count (Source::libusbHotplug), 0);
}

TEST_F (UsbWatcherMockdev, WatchedPairsAreReportedByLibusbAsWellUnwatchedOnlyByTheSystemMonitor)
{
    ASSERT_TRUE (watcher->hasHotplugSupport());

    const std::vector<std::pair<std::uint16_t, std::uint16_t>> watched { { 0x9527, 0xC157 },
                                                                         { 0x0483, 0x5550 },
                                                                         { 0x3703, 0x0001 } };
    for (const auto& pair : watched)
        watcher->watchDevice (pair.first, pair.second);

    RecordingListener a (1, log);
    watcher->addListener (&a);

    // libusb handles its messages in order: once the last watched device has been reported,
    // a callback for the unwatched one plugged before would already have been counted.
    plugUsbDevice (0x1234, 0x5678, 1);

    for (size_t i = 0; i < watched.size(); ++i)
        plugUsbDevice (watched[i].first, watched[i].second, (int) i + 3);

    ASSERT_TRUE (eventually ([&] { return count (Source::libusbHotplug) >= 3 && count (Source::systemMonitor) >= 4; }));
    EXPECT_EQ (count (Source::libusbHotplug), 3);
    EXPECT_EQ (count (Source::systemMonitor), 4);
    ASSERT_EQ (log.size(), 7u);

    unplugUsbDevice (1);

    for (size_t i = 0; i < watched.size(); ++i)
        unplugUsbDevice ((int) i + 3);

    ASSERT_TRUE (eventually ([&] { return count (Source::libusbHotplug) >= 6 && count (Source::systemMonitor) >= 8; }));
    EXPECT_EQ (count (Source::libusbHotplug), 6);

    const auto entries = log.snapshot();
    ASSERT_EQ (entries.size(), 14u);

    const auto watcherThread = watcher->getThreadId();

    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ (entries[i].event, i < 7 ? 1 : 2) << "entry " << i;
        EXPECT_EQ (entries[i].thread, watcherThread) << "entry " << i;
    }
}

TEST_F (UsbWatcherMockdev, WatchListKeepsOneRecordPerPairAndRegistersOnce)
{
    ASSERT_TRUE (watcher->hasHotplugSupport());

    watcher->watchDevice (0x0483, 0x5550);
    watcher->watchDevice (0x0483, 0x5550);
    watcher->watchDevice (0x5550, 0x0483);
    watcher->watchDevice (0x9527, 0xC157);

    const auto pairsOf = [] (const juce::Array<VekLibUSBManager::WatchedDevice>& records)
    {
        std::vector<std::pair<int, int>> pairs;

        for (const auto& record : records)
            pairs.emplace_back (record.vendorId, record.productId);

        return pairs;
    };

    auto records = watcher->getWatchedDevices();
    EXPECT_EQ (pairsOf (records), (std::vector<std::pair<int, int>> { { 0x0483, 0x5550 }, { 0x5550, 0x0483 }, { 0x9527, 0xC157 } }));

    std::vector<int> handles;

    for (const auto& record : records)
    {
        EXPECT_TRUE (record.callbacksRegistered);
        handles.push_back (record.arrivalHandle);
        handles.push_back (record.removalHandle);
    }

    // registerHotplugCallbacks hands out handles of its own and leaves the list alone.
    libusb_hotplug_callback_handle arrival = -1, removal = -1;
    EXPECT_EQ (watcher->registerHotplugCallbacks (0x3703, 0x0001, arrival, removal), 0);
    handles.push_back (arrival);
    handles.push_back (removal);
    std::sort (handles.begin(), handles.end());
    EXPECT_EQ (std::adjacent_find (handles.begin(), handles.end()), handles.end()) << "handles must differ";
    EXPECT_EQ (watcher->getWatchedDevices().size(), 3);

    libusb_hotplug_deregister_callback (watcher->getContext(), arrival);
    libusb_hotplug_deregister_callback (watcher->getContext(), removal);

    // The pair watched twice is reported once per plug by libusb: the device plugged next comes
    // after it in libusb's order, so counting stops there.
    RecordingListener a (1, log);
    watcher->addListener (&a);
    plugUsbDevice (0x0483, 0x5550, 3);
    plugUsbDevice (0x9527, 0xC157, 4);
    ASSERT_TRUE (eventually ([&] { return count (Source::libusbHotplug) >= 2; }));
    EXPECT_EQ (count (Source::libusbHotplug), 2);

    // Unwatching one pair deregisters its callbacks; forgetting keeps them registered.
    watcher->unwatchDevice (0x0483, 0x5550);
    EXPECT_EQ (pairsOf (watcher->getWatchedDevices()), (std::vector<std::pair<int, int>> { { 0x5550, 0x0483 }, { 0x9527, 0xC157 } }));
    watcher->forgetWatchedDevices();
    EXPECT_TRUE (watcher->getWatchedDevices().isEmpty());

    unplugUsbDevice (3);
    unplugUsbDevice (4);
    ASSERT_TRUE (eventually ([&] { return count (Source::libusbHotplug) >= 3; }));
    ASSERT_TRUE (eventually ([&] { return count (Source::systemMonitor) >= 4; }));
    EXPECT_EQ (count (Source::libusbHotplug), 3);
}

TEST_F (UsbWatcherMockdev, DestructionStopsTheThreadAndClearsTheInstance)
{
    const std::vector<std::function<void (VekLibUSBManager*)>> destroyers {
        [] (VekLibUSBManager*) { VekLibUSBManager::deleteInstance(); },
        [] (VekLibUSBManager* instance) { delete instance; },
    };

    int arrivals = 0;

    for (const auto& destroy : destroyers)
    {
        auto* instance = VekLibUSBManager::getInstance();
        EXPECT_EQ (VekLibUSBManager::getInstance(), instance);
        EXPECT_EQ (VekLibUSBManager::getInstanceWithoutCreating(), instance);
        EXPECT_TRUE (instance->isThreadRunning());

        // A working watcher: it hears a device, then goes while its thread waits for the next.
        RecordingListener a (1, log);
        instance->addListener (&a);
        uevent (hidrawSyspath, "add");
        ++arrivals;
        ASSERT_TRUE (eventually ([&] { return a.calls.load() == 1; }));
        ASSERT_TRUE (eventually ([] { return countThreadsNamed ("libusb") == 1; }));

        destroy (instance);

        EXPECT_EQ (VekLibUSBManager::getInstanceWithoutCreating(), nullptr);
        EXPECT_TRUE (eventually ([] { return countThreadsNamed ("libusb") == 0; }));
    }

    EXPECT_EQ ((int) log.size(), arrivals);
}

TEST_F (UsbWatcherMockdev, ListenerAddedDuringADeliveryIsCalledInTheSameDelivery)
{
    RecordingListener adder (1, log), added (2, log);
    adder.onCall = [&]
    {
        if (adder.calls.load() == 1)
            watcher->addListener (&added);
    };

    watcher->addListener (&adder);
    uevent (hidrawSyspath, "add");
    uevent (hidrawSyspath, "remove");
    ASSERT_TRUE (eventually ([&] { return count (Source::systemMonitor) >= 2; }));

    EXPECT_EQ (log.snapshot(), (std::vector<EventLog::Entry> { { 1, 1, nullptr }, { 2, 1, nullptr }, { 1, 2, nullptr }, { 2, 2, nullptr } }));
}

TEST_F (UsbWatcherMockdev, ListenersAddedWhileEventsAreDeliveredAreSafe)
{
    constexpr int eventCount = 40;
    constexpr int lateListenerCount = 100;

    RecordingListener first (0, log);
    watcher->addListener (&first);

    std::vector<std::unique_ptr<RecordingListener>> late;

    for (int i = 0; i < lateListenerCount; ++i)
        late.push_back (std::make_unique<RecordingListener> (i + 1, log));


    std::thread adder ([&]
    {
        for (auto& listener : late)
        {
            watcher->addListener (listener.get());
            (void) watcher->getWatchedDevices();
            std::this_thread::yield();
        }
    });

    sendHidrawEvents (eventCount);

    adder.join();
    ASSERT_TRUE (eventually ([&] { return count (Source::systemMonitor) >= eventCount; }));

    EXPECT_EQ (first.calls.load(), eventCount);

    // A listener added later hears a tail of the events, never more.
    for (const auto& listener : late)
        EXPECT_LE (listener->calls.load(), eventCount);
}

TEST_F (UsbWatcherMockdev, UnwatchAllDevicesWaitsForADeliveryInProgress)
{
    // The listener holds the delivery until released; meanwhile unwatchAllDevices is called on
    // another thread. Once that thread waits on a lock (or, were it not to wait, has returned),
    // the delivery is released: nothing here depends on timing.
    juce::WaitableEvent delivering, release;
    std::atomic<bool> callbackReturned { false };
    RecordingListener held (1, log);
    held.onCall = [&]
    {
        delivering.signal();
        release.wait (20000);
        callbackReturned = true;
    };

    watcher->addListener (&held);
    uevent (hidrawSyspath, "add");

    if (! delivering.wait (20000))
    {
        release.signal();
        FAIL() << "the listener was never called";
    }

    std::atomic<pid_t> messageThreadId { 0 };
    std::atomic<bool> unwatched { false };
    bool returnedDuringTheDelivery = true;

    std::thread messageThread ([&]
    {
        messageThreadId = ::gettid();
        watcher->unwatchAllDevices();
        returnedDuringTheDelivery = ! callbackReturned.load();
        unwatched = true;
    });

    const bool waitingOrReturned = eventually ([&]
    {
        return unwatched.load() || (messageThreadId.load() != 0 && isWaitingOnALock (messageThreadId.load()));
    });
    const bool returnedWhileHeld = unwatched.load();

    release.signal();
    messageThread.join();

    ASSERT_TRUE (waitingOrReturned) << "unwatchAllDevices neither waited nor returned";
    EXPECT_FALSE (returnedWhileHeld) << "unwatchAllDevices returned while a listener was being called";
    EXPECT_FALSE (returnedDuringTheDelivery);

    // The listener list is empty from then on.
    uevent (hidrawSyspath, "remove");
    ASSERT_TRUE (eventually ([&] { return count (Source::systemMonitor) >= 2; }));
    EXPECT_EQ (held.calls.load(), 1);
}

TEST_F (UsbWatcherMockdev, GetInstanceAndDeleteInstanceMayRaceOnTwoThreads)
{
    // Each thread makes and destroys the watcher over and over; the other may destroy the one it
    // made or make one it destroys. Every watcher must be destroyed exactly once (under
    // ThreadSanitizer or AddressSanitizer a double destruction or a race is reported).
    constexpr int rounds = 40;
    VekLibUSBManager::deleteInstance();

    const auto churn = []
    {
        for (int i = 0; i < rounds; ++i)
        {
            (void) VekLibUSBManager::getInstance();
            VekLibUSBManager::deleteInstance();
        }
    };

    std::thread other (churn);
    churn();
    other.join();

    EXPECT_EQ (VekLibUSBManager::getInstanceWithoutCreating(), nullptr);
    EXPECT_TRUE (eventually ([] { return countThreadsNamed ("libusb") == 0; }));
}

} // namespace
