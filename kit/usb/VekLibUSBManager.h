#pragma once

#include "UsbDeviceInfo.h"

#include <juce_core/juce_core.h>

#include <libusb.h>

#include <atomic>
#include <memory>

/**
    The process-wide USB device watcher: tells its listeners that a USB device was plugged in or
    taken away, so that they can enumerate again.

    It owns the program's libusb context and a thread named "libusb", which handles libusb's
    events where libusb has hot-plug support; the libusb hot-plug callbacks of every watched
    vendor/product pair report arrival 1 and removal 2 on that thread. Besides them the system's
    own notifications, with no vendor filter:
    - Linux (VekLibUSBManagerLinux.cpp): a udev monitor for the subsystems "hidraw" and "usb",
      for every device ("add" 1, "remove" 2), serviced by the same thread. A device of a watched
      pair is therefore reported once by each source. Without hot-plug support or without a
      libusb context the watcher runs on udev alone; without udev, on libusb alone; with
      neither, the thread ends as soon as it starts. (libusb runs hot-plug callbacks on
      whichever thread is handling its events: the watcher's, unless another thread of the
      program is in a synchronous libusb transfer on the same context at that moment.)
    - Windows (VekLibUSBManagerWindows.cpp): a hidden top-level window, the DeviceChangeWindow,
      gets the system's WM_DEVICECHANGE broadcasts: DBT_DEVNODES_CHANGED gives 0, DBT_DEVICEARRIVAL
      1, DBT_DEVICEREMOVECOMPLETE 2. It belongs to the thread that made the watcher (in the
      program: the message thread), and its listeners are called there, inside message
      dispatch. libusb has no hot-plug support on Windows: the thread ends at once.

    Threads: getInstance, deleteInstance and the list operations may be called from any thread
    (in the program: the message thread; on Windows the thread that made the watcher must be
    the one to delete it). At most one watcher exists at a time: getInstance waits while
    deleteInstance runs on another thread. A pointer that getInstance returned stays valid until
    deleteInstance is called, so whoever deletes the watcher must know that no other thread is
    still using it. Listeners are called while the listener list's lock is held: a listener must
    return promptly, must not wait for another thread that may be calling into the watcher, and
    must neither destroy the watcher nor call getInstance (it uses the watcher it was added to).
    It may call addListener or unwatchAllDevices. When unwatchAllDevices or the destructor
    returns, no listener is being called and none will be.
*/
class VekLibUSBManager final : public juce::Thread
{
public:
    /// The codes passed to Listener::usbDeviceChanged.
    enum UsbChangeEvent
    {
        devicesChanged = 0, ///< the system reports that its device tree changed
        deviceArrived  = 1, ///< a device arrived
        deviceRemoved  = 2  ///< a device was removed
    };

    /// Receives device-change notifications; see the class comment for the thread it runs on.
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /// Called with one of the UsbChangeEvent codes.
        virtual void usbDeviceChanged (int event) = 0;
    };

    /// One watch-list record. The handles are valid only when callbacksRegistered is true;
    /// then both callbacks are registered with the watcher's context.
    struct WatchedDevice
    {
        juce::uint16 vendorId = 0;
        juce::uint16 productId = 0;
        libusb_hotplug_callback_handle arrivalHandle = 0;
        libusb_hotplug_callback_handle removalHandle = 0;
        bool callbacksRegistered = false;
    };

    /// Where a delivered notification came from (for diagnostics).
    enum class NotificationSource
    {
        libusbHotplug,
        systemMonitor
    };

    //==============================================================================
    /// Returns the instance, creating it (and starting its thread) on the first call.
    static VekLibUSBManager* getInstance();

    /// Returns the instance, or nullptr when there is none; never creates one.
    static VekLibUSBManager* getInstanceWithoutCreating() noexcept;

    /// Clears the process-wide reference, then destroys the instance, if there was one.
    /// Not from a listener callback.
    static void deleteInstance();

    /// Stops the thread, deregisters every watched pair's callbacks, ends libusb and clears the
    /// process-wide reference when it points at this instance. Not from a listener callback.
    ~VekLibUSBManager() override;

    //==============================================================================
    /// Appends a listener (not owned). No check for duplicates: a listener added twice is
    /// called twice per event. Null pointers are kept but skipped when notifying.
    void addListener (Listener* listener);

    /// Adds a pair to the watch list and registers its hot-plug callbacks, once per pair.
    /// The record is kept also when hot-plug is unsupported or a registration fails.
    void watchDevice (juce::uint16 vendorId, juce::uint16 productId);

    /// Removes every record of that pair, deregistering its callbacks.
    void unwatchDevice (juce::uint16 vendorId, juce::uint16 productId);

    /// Deregisters the callbacks of every record (arrival, then removal), then empties the
    /// watch list and the listener list.
    void unwatchAllDevices();

    /// Empties the watch list without deregistering anything (the callbacks stay active until
    /// libusb ends).
    void forgetWatchedDevices();

    /// Registers the arrival and removal callbacks for one pair, as watchDevice does, and hands
    /// the handles to the caller; the watch list is left alone.
    /// Returns 0 when both were registered (the caller deregisters them on getContext()),
    /// 1 when there is no hot-plug capability or a registration failed: then nothing stays
    /// registered and the handles are untouched.
    int registerHotplugCallbacks (juce::uint16 vendorId, juce::uint16 productId,
                                  libusb_hotplug_callback_handle& arrivalHandle,
                                  libusb_hotplug_callback_handle& removalHandle);

    /// Calls usbDeviceChanged (event) on every listener, in the order added, on the calling
    /// thread. A listener appended during the walk is called in the same walk.
    void notifyListeners (int event);

    //==============================================================================
    /// A copy of the watch list, in the order added.
    juce::Array<WatchedDevice> getWatchedDevices() const;

    /// The watcher's libusb context, or nullptr when libusb could not be initialised.
    libusb_context* getContext() const noexcept;

    /// True when libusb hot-plug callbacks can be registered on the context.
    bool hasHotplugSupport() const noexcept;

    /// True when the system's notifications arrive: the udev monitor could be opened (Linux),
    /// the DeviceChangeWindow could be made (Windows).
    bool hasSystemMonitor() const noexcept;

    /// How many notifications a source has delivered since construction; counted after the
    /// listeners have been called.
    int getNotificationCount (NotificationSource source) const noexcept;

    //==============================================================================
    /// The descriptor report of every device on the watcher's context (see
    /// usbDescriptorReport): all devices' details with both ids 0, else only those of devices
    /// with exactly these ids. Runs on the calling thread.
    juce::String describeUsbDevices (juce::uint16 vendorId, juce::uint16 productId);

    /// Lists the connected devices, only those of watched pairs while the watch list is not
    /// empty (see listUsbDevices), keeps the result as the device table and returns a copy.
    juce::Array<UsbDeviceInfo> listDevices();

    /// A copy of the device table: the result of the last listDevices.
    juce::Array<UsbDeviceInfo> getDeviceTable() const;

    /// The bulk throughput test against the kit's test device (see runBulkSpeedTest in
    /// UsbBulkSpeedTest.h); prints to standard output. Runs on the calling thread.
    void runBulkSpeedTest();

private:
    /// The platform's source of device-change notifications (VekLibUSBManagerLinux.cpp,
    /// VekLibUSBManagerWindows.cpp); made by openSystemNotifications on the constructing thread.
    class SystemNotifications;
    struct SystemNotificationsDeleter { void operator() (SystemNotifications*) const noexcept; };

    VekLibUSBManager();

    SystemNotifications* openSystemNotifications();

    void run() override;
    void deliverSystemNotification (int event);
    void deregisterCallbacks (const WatchedDevice& record);
    int indexOfWatched (juce::uint16 vendorId, juce::uint16 productId) const;

    static int arrivalCallback (libusb_context*, libusb_device*, libusb_hotplug_event, void* userData);
    static int removalCallback (libusb_context*, libusb_device*, libusb_hotplug_event, void* userData);

    libusb_context* context = nullptr;
    bool hotplugSupported = false;
    std::unique_ptr<SystemNotifications, SystemNotificationsDeleter> systemNotifications;

    juce::CriticalSection watchLock;
    juce::Array<WatchedDevice> watchList;

    juce::CriticalSection listenerLock;
    juce::Array<Listener*> listeners;

    juce::CriticalSection deviceTableLock;
    juce::Array<UsbDeviceInfo> deviceTable;

    std::atomic<int> hotplugNotifications { 0 };
    std::atomic<int> monitorNotifications { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VekLibUSBManager)
};
