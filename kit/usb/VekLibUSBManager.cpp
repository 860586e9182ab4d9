/*
 * Keeps one shared watcher that owns a libusb context and a thread and tells its listeners when
 * USB devices come or go. Events arrive either through libusb's hot-plug callbacks or as system
 * notifications, and both ways end in the same delivery to the listeners. Watched id pairs decide
 * which callbacks are registered and which devices are listed. The watch list, the listeners and
 * the last device table each have their own lock, and libusb is called outside the watch list's
 * lock. A context that could not be created is kept as null, and the methods test for that before
 * using libusb.
 */
#include "VekLibUSBManager.h"

#include "UsbBulkSpeedTest.h"
#include "UsbDescriptorReport.h"
#include "UsbDeviceListing.h"

namespace
{
    // Atomic because getInstance and getInstanceWithoutCreating read it without taking the
    // creation lock.
    std::atomic<VekLibUSBManager*> currentInstance { nullptr };

    juce::CriticalSection& instanceCreationLock()
    {
        // Built on first use, so the lock is ready even if getInstance is called while other
        // static objects are still being set up.
        static juce::CriticalSection lock;
        return lock;
    }
}

//==============================================================================
VekLibUSBManager* VekLibUSBManager::getInstance()
{
    if (auto* existing = currentInstance.load())
        return existing;

    const juce::ScopedLock sl (instanceCreationLock());

    // Checked again under the lock, since another thread may have made the watcher while this one
    // waited. The pointer is stored only after the constructor has finished, so until then
    // getInstanceWithoutCreating still returns null, even on the new watcher's own thread.
    if (currentInstance.load() == nullptr)
        currentInstance = new VekLibUSBManager();

    return currentInstance.load();
}

VekLibUSBManager* VekLibUSBManager::getInstanceWithoutCreating() noexcept
{
    return currentInstance.load();
}

void VekLibUSBManager::deleteInstance()
{
    // Under the creation lock, so that a getInstance meanwhile waits for the old watcher to be
    // gone before making a new one, and two deleteInstance calls never destroy the same one.
    const juce::ScopedLock sl (instanceCreationLock());
    // The pointer is cleared before the destructor runs, so nobody can fetch a watcher that is
    // being taken down. Pointers fetched earlier are invalid afterwards.
    delete currentInstance.exchange (nullptr);
}

//==============================================================================
VekLibUSBManager::VekLibUSBManager()
    : juce::Thread ("libusb")
{
    if (libusb_init (&context) != LIBUSB_SUCCESS)
        context = nullptr;

    // False without a context, so registerHotplugCallbacks needs no check of its own for null.
    hotplugSupported = context != nullptr && libusb_has_capability (LIBUSB_CAP_HAS_HOTPLUG) != 0;

    // Made before the thread starts: on Linux the thread services them.
    systemNotifications.reset (openSystemNotifications());

    startThread();
}

VekLibUSBManager::~VekLibUSBManager()
{
    // Asked to stop first, so the thread can already be finishing while the callbacks are being
    // removed.
    signalThreadShouldExit();

    // Deregisters every hot-plug callback, then empties the watch and listener lists.
    unwatchAllDevices();

    // Must come before libusb_exit and before the system notifications are released, since the
    // thread may still be using them. It waits at most 1500 ms for the thread to end by itself.
    stopThread (1500);

    if (context != nullptr)
        libusb_exit (context);

    context = nullptr;
    systemNotifications.reset();

    // Clears the shared pointer only if it still points here; after deleteInstance it is already
    // null and stays so. The exchange overwrites its first argument on a mismatch, hence the local
    // copy.
    auto* self = this;
    currentInstance.compare_exchange_strong (self, nullptr);
}

//==============================================================================
void VekLibUSBManager::addListener (Listener* listener)
{
    // Waits while another thread is delivering an event, because notifyListeners holds this lock
    // for the whole round.
    const juce::ScopedLock sl (listenerLock);
    listeners.add (listener);
}

void VekLibUSBManager::watchDevice (juce::uint16 vendorId, juce::uint16 productId)
{
    {
        const juce::ScopedLock sl (watchLock);

        // Watching a pair twice has no effect, so one unwatchDevice is enough to end it.
        if (indexOfWatched (vendorId, productId) >= 0)
            return;
    }

    // libusb is called without the watch list's lock, so a hot-plug callback that is running
    // meanwhile never waits for it.
    WatchedDevice record;
    record.vendorId = vendorId;
    record.productId = productId;
    // The record is added even when this fails, for example without hot-plug support: the pair
    // then still filters listDevices, and the flag keeps deregisterCallbacks away from handles
    // that were never given out.
    record.callbacksRegistered = registerHotplugCallbacks (vendorId, productId,
                                                           record.arrivalHandle,
                                                           record.removalHandle) == 0;
    bool added = false;

    {
        const juce::ScopedLock sl (watchLock);

        // The lock was released during registration, so the earlier check no longer holds and has
        // to be repeated.
        if (indexOfWatched (vendorId, productId) < 0)
        {
            watchList.add (record);
            added = true;
        }
    }

    if (! added)
        deregisterCallbacks (record);   // another thread watched the same pair meanwhile
}

void VekLibUSBManager::unwatchDevice (juce::uint16 vendorId, juce::uint16 productId)
{
    // Collects the records under the lock so that libusb can be called after it is released.
    juce::Array<WatchedDevice> removed;

    {
        const juce::ScopedLock sl (watchLock);

        // Runs backwards, because removing an entry shifts the later ones down and a forward loop
        // would skip one.
        for (int i = watchList.size(); --i >= 0;)
        {
            const auto& record = watchList.getReference (i);

            if (record.vendorId == vendorId && record.productId == productId)
            {
                // Copied before the removal, since record refers into the list and is not valid
                // after it.
                removed.add (record);
                watchList.remove (i);
            }
        }
    }

    for (const auto& record : removed)
        deregisterCallbacks (record);
}

void VekLibUSBManager::unwatchAllDevices()
{
    juce::Array<WatchedDevice> removed;

    {
        const juce::ScopedLock sl (watchLock);
        // Takes the whole list in one step and leaves it empty, so two calls at once cannot
        // deregister the same handles twice.
        removed.swapWith (watchList);
    }

    for (const auto& record : removed)
        deregisterCallbacks (record);

    // Waits for a delivery in progress on the watcher's thread to finish.
    const juce::ScopedLock sl (listenerLock);
    listeners.clear();
}

void VekLibUSBManager::forgetWatchedDevices()
{
    // Drops the records and their handles without deregistering any callback, unlike
    // unwatchAllDevices, and leaves the listeners alone.
    const juce::ScopedLock sl (watchLock);
    watchList.clear();
}

// All or nothing: returns 0 with both handles set, or 1 with the caller's handles untouched. The
// flags are 0, so devices already connected are not reported. Both callbacks receive this as user
// data and must be gone before the object is.
int VekLibUSBManager::registerHotplugCallbacks (juce::uint16 vendorId, juce::uint16 productId,
                                                libusb_hotplug_callback_handle& arrivalHandle,
                                                libusb_hotplug_callback_handle& removalHandle)
{
    if (! hotplugSupported)
        return 1;

    libusb_hotplug_callback_handle arrival = 0, removal = 0;

    if (libusb_hotplug_register_callback (context, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, 0,
                                          vendorId, productId, LIBUSB_HOTPLUG_MATCH_ANY,
                                          arrivalCallback, this, &arrival) != LIBUSB_SUCCESS)
        return 1;

    if (libusb_hotplug_register_callback (context, LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT, 0,
                                          vendorId, productId, LIBUSB_HOTPLUG_MATCH_ANY,
                                          removalCallback, this, &removal) != LIBUSB_SUCCESS)
    {
        // A failure leaves nothing behind that the caller could not deregister.
        libusb_hotplug_deregister_callback (context, arrival);
        return 1;
    }

    arrivalHandle = arrival;
    removalHandle = removal;
    return 0;
}

void VekLibUSBManager::notifyListeners (int event)
{
    // Held while the listeners run: a listener removed by unwatchAllDevices is never called
    // after that returns. The lock is re-entrant, so a listener may call addListener here.
    const juce::ScopedLock sl (listenerLock);

    // The size is read again on every pass, so the loop stays in range if a listener changes the
    // list during its call.
    for (int i = 0; i < listeners.size(); ++i)
        if (auto* listener = listeners.getUnchecked (i))
            listener->usbDeviceChanged (event);
}

//==============================================================================
juce::Array<VekLibUSBManager::WatchedDevice> VekLibUSBManager::getWatchedDevices() const
{
    // Returns a copy, so the caller can go through it without the lock.
    const juce::ScopedLock sl (watchLock);
    return watchList;
}

libusb_context* VekLibUSBManager::getContext() const noexcept
{
    return context;
}

bool VekLibUSBManager::hasHotplugSupport() const noexcept
{
    return hotplugSupported;
}

int VekLibUSBManager::getNotificationCount (NotificationSource source) const noexcept
{
    return source == NotificationSource::libusbHotplug ? hotplugNotifications.load()
                                                       : monitorNotifications.load();
}

void VekLibUSBManager::deliverSystemNotification (int event)
{
    // Counted after the delivery, so a raised count means the listeners have already been called
    // for that event.
    notifyListeners (event);
    ++monitorNotifications;
}

void VekLibUSBManager::deregisterCallbacks (const WatchedDevice& record)
{
    // The handles mean something only if registration succeeded.
    if (record.callbacksRegistered && context != nullptr)
    {
        libusb_hotplug_deregister_callback (context, record.arrivalHandle);
        libusb_hotplug_deregister_callback (context, record.removalHandle);
    }
}

//==============================================================================
// Without a context of its own the watcher lists and reports nothing: libusb would fall
// back to its default context, which is not the watcher's.

juce::String VekLibUSBManager::describeUsbDevices (juce::uint16 vendorId, juce::uint16 productId)
{
    return context != nullptr ? usbDescriptorReport (context, vendorId, productId)
                              : juce::String ("\n[USB root]\n");
}

juce::Array<UsbDeviceInfo> VekLibUSBManager::listDevices()
{
    // The slow reading of devices runs on a copy of the watch list and before the table's lock is
    // taken, so getDeviceTable waits only for the short assignment. If two calls overlap, the one
    // that stores last decides the table.
    auto devices = context != nullptr ? listUsbDevices (context, getWatchedDevices())
                                      : juce::Array<UsbDeviceInfo>();

    const juce::ScopedLock sl (deviceTableLock);
    deviceTable = devices;
    return devices;
}

juce::Array<UsbDeviceInfo> VekLibUSBManager::getDeviceTable() const
{
    // Gives the result of the last listDevices call without touching the devices; it is empty
    // before the first one.
    const juce::ScopedLock sl (deviceTableLock);
    return deviceTable;
}

void VekLibUSBManager::runBulkSpeedTest()
{
    if (context != nullptr)
        ::runBulkSpeedTest (context);
}

//==============================================================================
int VekLibUSBManager::indexOfWatched (juce::uint16 vendorId, juce::uint16 productId) const
{
    // Takes no lock itself, so the caller must hold watchLock, and the index is good only until
    // that lock is released.
    for (int i = 0; i < watchList.size(); ++i)
    {
        const auto& record = watchList.getReference (i);

        if (record.vendorId == vendorId && record.productId == productId)
            return i;
    }

    return -1;
}

// A static function, because libusb takes a plain function pointer; the watcher comes back through
// userData. Returning 0 keeps the callback registered, while 1 would make libusb remove it.
int VekLibUSBManager::arrivalCallback (libusb_context*, libusb_device*, libusb_hotplug_event, void* userData)
{
    auto* self = static_cast<VekLibUSBManager*> (userData);
    self->notifyListeners (deviceArrived);
    ++self->hotplugNotifications;
    return 0;
}

int VekLibUSBManager::removalCallback (libusb_context*, libusb_device*, libusb_hotplug_event, void* userData)
{
    auto* self = static_cast<VekLibUSBManager*> (userData);
    // Differs from arrivalCallback only in the event it passes on; both raise the same counter.
    self->notifyListeners (deviceRemoved);
    ++self->hotplugNotifications;
    return 0;
}
