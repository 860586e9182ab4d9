// The simulated devices and hidapi's C functions over them.
//
// One process-wide registry, guarded by one mutex; one condition variable wakes readers
// when input arrives, a device goes away or a handle closes. A handle keeps its device
// alive after it was unplugged, so late calls on it fail cleanly instead of touching
// freed memory.

#include "HidSim.h"
#include "HidSimInternal.h"

#include <hidapi.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <mutex>
#include <thread>

namespace hidsim
{
namespace
{

using Clock = std::chrono::steady_clock;

// What one plugged-in device does (config) and what happened to it (st). The registry and open
// handles share the object, so its changing fields are touched under the registry lock. config and
// signature are set once in plug and not changed after that, which lets the string getters read
// config before they lock.
struct SimDevice
{
    DeviceConfig config;
    // Compared in syncDevices together with the path: the same path with another signature counts
    // as a different device.
    std::string signature;
    DeviceState st;
    std::vector<Report> input;        // queued input reports, oldest first
    int failuresAtCurrentReport = 0;  // failures already given at config.failAtReport
    Clock::time_point nextSlot {};    // pace: the earliest time of the next accepted report
    bool stallBegun = false;          // config.stallAtReport was reached
    Clock::time_point stallEnd {};    // when the stall ends (time_point::max(): never)
};

// The mutex is not recursive, so the config hook and both observers are called with it released:
// they may call back into functions here that lock it.
struct Registry
{
    std::mutex lock;
    // Blocked reads and stalled writes both wait on this. Code that changes what they wait for
    // (input, present, closed) must notify, or they sleep on until their timeout, or forever
    // without one.
    std::condition_variable inputChanged;
    std::vector<std::shared_ptr<SimDevice>> devices; // plug-in order = enumeration order
    int initCalls = 0;
    int exitCalls = 0;
    bool configLoaded = false;
    std::wstring globalError;
    std::function<void (const std::string&, const Report&)> observer;
    std::function<void (const std::string&)> closeObserver;

    // The caller holds the lock. A removed device is still found here, with present false, so
    // callers that need a live one must check that themselves.
    std::shared_ptr<SimDevice> find (const std::string& path) const
    {
        for (auto& d : devices)
            if (d->config.path == path)
                return d;

        return {};
    }
};

Registry& registry()
{
    // Built on first use, so it is ready even when called from another file's static
    // initialisation.
    static Registry r;
    return r;
}

// Allocated with malloc because freeInfo releases the strings with free. Returns null when memory
// runs out.
wchar_t* duplicate (const std::wstring& text)
{
    auto* copy = static_cast<wchar_t*> (std::malloc ((text.size() + 1) * sizeof (wchar_t)));

    if (copy != nullptr)
        std::wmemcpy (copy, text.c_str(), text.size() + 1);

    return copy;
}

char* duplicate (const std::string& text)
{
    auto* copy = static_cast<char*> (std::malloc (text.size() + 1));

    if (copy != nullptr)
        std::memcpy (copy, text.c_str(), text.size() + 1);

    return copy;
}

// calloc leaves unset fields null or zero. The caller owns the result and releases it through
// freeInfo.
hid_device_info* makeInfo (const DeviceConfig& c)
{
    auto* info = static_cast<hid_device_info*> (std::calloc (1, sizeof (hid_device_info)));

    if (info == nullptr)
        return nullptr;

    info->path = duplicate (c.path);
    info->vendor_id = c.vendorId;
    info->product_id = c.productId;
    info->serial_number = duplicate (c.serialNumber);
    info->release_number = c.releaseNumber;
    // A string the device lacks becomes a null pointer, which is distinct from an empty string;
    // freeInfo may pass null to free.
    info->manufacturer_string = c.hasManufacturer ? duplicate (c.manufacturer) : nullptr;
    info->product_string = c.hasProduct ? duplicate (c.product) : nullptr;
    info->usage_page = c.usagePage;
    info->usage = c.usage;
    info->interface_number = c.interfaceNumber;
    info->next = nullptr;
    info->bus_type = HID_API_BUS_USB;
    return info;
}

void freeInfo (hid_device_info* info)
{
    while (info != nullptr)
    {
        auto* next = info->next;
        std::free (info->path);
        std::free (info->serial_number);
        std::free (info->manufacturer_string);
        std::free (info->product_string);
        std::free (info);
        info = next;
    }
}

// Enumeration passes false and so runs the hook each time; hid_init and the open calls pass true
// and run it only if nothing has run it since the last reset. The lock is dropped before the hook
// is called, since syncDevices takes the same mutex.
void runConfigHook (bool onlyIfNeverLoaded)
{
    if (detail::configHook == nullptr)
        return;

    {
        std::lock_guard<std::mutex> g (registry().lock);

        if (onlyIfNeverLoaded && registry().configLoaded)
            return;

        // Set before the hook runs, so a hook that itself calls hid_init or opens a device does
        // not start the hook again.
        registry().configLoaded = true;
    }

    detail::configHook();
}

/// The device's answer to an output report, queued as input. Called with the lock held.
void answer (SimDevice& d, const Report& output)
{
    // Byte 0 is the report id, so the kind of report is in byte 1.
    const bool isVersionRequest = output.size() > 1 && output[1] == 0x56;

    if (isVersionRequest)
    {
        if (! d.config.answersVersion)
            return;

        // A device that took firmware data runs it after its restart.
        const bool updated = ! d.config.updatedVersionText.empty()
                          && std::any_of (d.st.reports.begin(), d.st.reports.end(),
                                          [] (const Report& r) { return r.size() > 1 && r[1] == 0x01; });
        // The choice rests on this object's own history. A device plugged in anew starts with a
        // fresh state and gives versionText until it has taken a report whose byte 1 is 0x01.
        const auto& text = updated ? d.config.updatedVersionText : d.config.versionText;

        Report reply (64, 0);
        reply[0] = 0x56;
        // The text starts at byte 3, so at most 61 characters fit and longer text is cut. "1.20"
        // fills bytes 3 to 6 and the rest stay zero.
        const auto n = std::min<std::size_t> (text.size(), reply.size() - 3);
        std::memcpy (reply.data() + 3, text.data(), n);
        d.input.push_back (std::move (reply));
        return;
    }

    // Not consulted for version requests, which returned above. The responder runs with the
    // registry lock held, so it must not call functions that take the lock: that would deadlock.
    if (d.config.responder)
        for (auto& r : d.config.responder (output))
            d.input.push_back (r);
}

/// The time at which the device takes a report written at `now`, by its pace; reserves
/// that slot. Called with the lock held, only for devices with a report period.
Clock::time_point takeSlot (SimDevice& d, Clock::time_point now)
{
    // Example with a period of 10 ms and a fresh device: under Pace::relative a write at 0 gets
    // slot 10 and one at 35 gets slot 45. Under the other pace the write at 0 gets slot 0, one at
    // 3 gets slot 10, and one at 35 gets slot 35, because idle time has used up the wait.
    const auto period = d.config.reportPeriod;
    const auto earliest = d.config.reportPace == Pace::relative ? now + period : now;
    const auto slot = std::max (earliest, d.nextSlot);
    // Moved on while the lock is still held, so two threads writing at once get slots a period
    // apart.
    d.nextSlot = slot + period;
    return slot;
}

} // namespace

void (*detail::configHook)() = nullptr;

// Returns to an empty registry and lets the config hook run again at the next init or open. The
// two observers are left in place.
void reset()
{
    auto& r = registry();
    std::lock_guard<std::mutex> g (r.lock);

    // Open handles still share these objects after the list is cleared. Marking them absent makes
    // later calls fail and releases waiting readers.
    for (auto& d : r.devices)
        d->st.present = false;

    r.devices.clear();
    r.initCalls = 0;
    r.exitCalls = 0;
    r.configLoaded = false;
    r.globalError.clear();
    r.inputChanged.notify_all();
}

// The caller holds the lock. A device already at this path is marked absent and replaced in its
// slot: enumeration order is kept, and handles opened on the old one fail instead of reaching the
// new one.
static void plug (Registry& r, const DeviceConfig& config, const std::string& signature)
{
    auto d = std::make_shared<SimDevice>();
    d->config = config;
    d->signature = signature;
    d->input = config.pendingInput;

    for (auto& existing : r.devices)
    {
        if (existing->config.path == config.path)
        {
            existing->st.present = false;
            existing = d;
            r.inputChanged.notify_all();
            return;
        }
    }

    // No notification is needed here: nobody can hold a handle on a device that was not in the
    // list before.
    r.devices.push_back (d);
}

void addDevice (const DeviceConfig& config)
{
    auto& r = registry();
    std::lock_guard<std::mutex> g (r.lock);
    plug (r, config, {});
}

// The entry stays in the list, so state() can still report its history after the removal. An
// unknown path changes nothing.
void removeDevice (const std::string& path)
{
    auto& r = registry();
    std::lock_guard<std::mutex> g (r.lock);

    for (auto& d : r.devices)
        if (d->config.path == path)
            d->st.present = false;

    r.inputChanged.notify_all();
}

// Input for an unknown path is dropped without a sign to the caller.
void queueInput (const std::string& path, const Report& report)
{
    auto& r = registry();
    std::lock_guard<std::mutex> g (r.lock);

    if (auto d = r.find (path))
        d->input.push_back (report);

    r.inputChanged.notify_all();
}

// Returns a copy, so later traffic does not alter it. The count of unread input is filled in here
// from the queue. An unknown path gives a default DeviceState.
DeviceState state (const std::string& path)
{
    auto& r = registry();
    std::lock_guard<std::mutex> g (r.lock);

    if (auto d = r.find (path))
    {
        auto s = d->st;
        s.pendingInput = d->input.size();
        return s;
    }

    return {};
}

int hidInitCalls()
{
    std::lock_guard<std::mutex> g (registry().lock);
    return registry().initCalls;
}

int hidExitCalls()
{
    std::lock_guard<std::mutex> g (registry().lock);
    return registry().exitCalls;
}

// An empty function turns observing off. A write that has already copied the previous observer may
// still call it after this returns.
void setReportObserver (std::function<void (const std::string&, const Report&)> observer)
{
    std::lock_guard<std::mutex> g (registry().lock);
    registry().observer = std::move (observer);
}

void setCloseObserver (std::function<void (const std::string&)> observer)
{
    std::lock_guard<std::mutex> g (registry().lock);
    registry().closeObserver = std::move (observer);
}

// Makes the registry match the wanted list. Example: with A and B plugged in and a list holding A
// unchanged and B under a new signature, A keeps its object, handles and history, the old B goes
// absent, and a new B is added at the end.
void detail::syncDevices (const std::vector<ConfiguredDevice>& wanted)
{
    auto& r = registry();
    std::lock_guard<std::mutex> g (r.lock);

    std::vector<std::shared_ptr<SimDevice>> kept;

    for (auto& d : r.devices)
    {
        const auto listed = std::any_of (wanted.begin(), wanted.end(), [&] (const ConfiguredDevice& w)
        {
            return w.config.path == d->config.path && w.signature == d->signature;
        });

        // present is not touched for a kept device, so one taken away by removeDevice stays absent
        // as long as its entry is unchanged.
        if (listed)
            kept.push_back (d);
        else
            d->st.present = false;
    }

    r.devices = kept;

    for (auto& w : wanted)
        if (r.find (w.config.path) == nullptr)
            plug (r, w.config, w.signature);

    r.inputChanged.notify_all();
}

} // namespace hidsim

//==============================================================================
struct hid_device_
{
    std::shared_ptr<hidsim::SimDevice> device;
    bool nonBlocking = false;
    // Set by hid_close, and part of the condition a blocked read waits for.
    bool closed = false;
    std::chrono::milliseconds writeTimeout { 5000 };  // as a hidraw node's (hid_winapi_set_write_timeout)
    // hid_error hands out a pointer into this string, so changing it ends the life of the text
    // returned earlier.
    std::wstring lastError;
    // Built by the first hid_get_device_info and owned by the handle: hid_close frees it, the
    // caller must not.
    hid_device_info* info = nullptr;
};

namespace
{

using hidsim::registry;

// Failures go to the global error, since there is no handle to hold one. Presence is checked
// before refuseOpen, so an unplugged device reports as missing and not as forbidden.
hid_device* openDevice (const std::shared_ptr<hidsim::SimDevice>& d)
{
    // called with the registry lock held
    auto& r = registry();

    if (d == nullptr || ! d->st.present)
    {
        r.globalError = L"No such device";
        return nullptr;
    }

    if (d->config.refuseOpen)
    {
        r.globalError = L"Permission denied";
        return nullptr;
    }

    auto* handle = new hid_device_;
    handle->device = d;
    d->st.opens++;
    d->st.openHandles++;
    r.globalError.clear();
    return handle;
}

// Called with the lock held. Returns -1 so that callers can record the reason and leave in one
// statement.
int fail (hid_device* dev, const wchar_t* why)
{
    dev->lastError = why;
    return -1;
}

// Takes the lock itself, so callers must not hold it. maxlen counts wide characters including the
// terminator: "Sample" with maxlen 4 gives "Sam". Text that is cut still counts as success.
int copyText (hid_device* dev, bool has, const std::wstring& text, wchar_t* out, size_t maxlen)
{
    std::lock_guard<std::mutex> g (registry().lock);

    if (! dev->device->st.present)
        return fail (dev, L"Device disconnected");

    if (! has)
        return fail (dev, L"String not available");

    if (out == nullptr || maxlen == 0)
        return fail (dev, L"Invalid buffer");

    const auto n = std::min (text.size(), maxlen - 1);
    std::wmemcpy (out, text.c_str(), n);
    out[n] = L'\0';
    dev->lastError.clear();
    return 0;
}

} // namespace

extern "C"
{

int HID_API_EXPORT HID_API_CALL hid_init (void)
{
    {
        // The inner block ends the lock before runConfigHook, which locks the same mutex.
        std::lock_guard<std::mutex> g (registry().lock);
        registry().initCalls++;
    }

    hidsim::runConfigHook (true);
    return 0;
}

int HID_API_EXPORT HID_API_CALL hid_exit (void)
{
    std::lock_guard<std::mutex> g (registry().lock);
    // Only counted: devices and open handles remain usable afterwards.
    registry().exitCalls++;
    return 0;
}

struct hid_device_info HID_API_EXPORT* HID_API_CALL hid_enumerate (unsigned short vendor_id, unsigned short product_id)
{
    hidsim::runConfigHook (false);

    auto& r = registry();
    std::lock_guard<std::mutex> g (r.lock);

    hid_device_info* first = nullptr;
    // Appending at the tail keeps the result in plug-in order.
    hid_device_info* last = nullptr;

    for (auto& d : r.devices)
    {
        const auto& c = d->config;

        // Zero for either id matches any device, unlike in hid_open, which compares both ids
        // literally.
        if (! d->st.present
            || (vendor_id != 0 && vendor_id != c.vendorId)
            || (product_id != 0 && product_id != c.productId))
            continue;

        auto* info = hidsim::makeInfo (c);

        if (info == nullptr)
            break;

        (last == nullptr ? first : last->next) = info;
        last = info;
    }

    r.globalError = first == nullptr ? L"No HID devices found in the system." : L"";
    return first;
}

void HID_API_EXPORT HID_API_CALL hid_free_enumeration (struct hid_device_info* devs)
{
    hidsim::freeInfo (devs);
}

HID_API_EXPORT hid_device* HID_API_CALL hid_open (unsigned short vendor_id, unsigned short product_id,
                                                  const wchar_t* serial_number)
{
    hidsim::runConfigHook (true);

    auto& r = registry();
    std::lock_guard<std::mutex> g (r.lock);

    for (auto& d : r.devices)
    {
        // A null or empty serial matches any. The first match in plug-in order decides: if it
        // refuses to open, the search does not go on to the next.
        if (d->st.present && d->config.vendorId == vendor_id && d->config.productId == product_id
            && (serial_number == nullptr || serial_number[0] == L'\0' || d->config.serialNumber == serial_number))
            return openDevice (d);
    }

    r.globalError = L"No such device";
    return nullptr;
}

HID_API_EXPORT hid_device* HID_API_CALL hid_open_path (const char* path)
{
    hidsim::runConfigHook (true);

    auto& r = registry();
    std::lock_guard<std::mutex> g (r.lock);
    // A null path becomes a null device, which openDevice reports as missing.
    return openDevice (path != nullptr ? r.find (path) : nullptr);
}

/// As hidapi's Windows backend: how long a write waits for the device to take its report.
extern "C" void HID_API_EXPORT_CALL hid_winapi_set_write_timeout (hid_device* dev, unsigned long timeout)
{
    if (dev == nullptr)
        return;

    const std::lock_guard<std::mutex> g (registry().lock);
    dev->writeTimeout = std::chrono::milliseconds (timeout);
}

// Scripted events are tried in a fixed order: vanish, failure, stall, pace, then the report is
// recorded and answered. The number of recorded reports is the script's position. A failed write
// records nothing, so a retry meets the same position again.
int HID_API_EXPORT HID_API_CALL hid_write (hid_device* dev, const unsigned char* data, size_t length)
{
    if (dev == nullptr || data == nullptr || length == 0)
        return -1;

    // Taken before the lock, so time spent waiting for another thread counts towards the write
    // timeout.
    const auto calledAt = hidsim::Clock::now();
    auto& r = registry();
    std::unique_lock<std::mutex> g (r.lock);
    auto& d = *dev->device;
    d.st.writeCalls++;

    // This check matters for a value of 0: the device goes at the first write, having taken
    // nothing. Higher values normally take effect in the check after recording. Negative means
    // never.
    if (d.config.vanishAfterReport >= 0 && static_cast<int> (d.st.reports.size()) >= d.config.vanishAfterReport)
        d.st.present = false;

    if (! d.st.present)
    {
        d.st.failedWrites++;
        return fail (dev, L"Device disconnected");
    }

    const auto reportNumber = static_cast<int> (d.st.reports.size());

    // Example: failAtReport 3 and failCount 2 let three reports through, fail the next two writes,
    // and take the third attempt as the fourth report.
    if (reportNumber == d.config.failAtReport && d.failuresAtCurrentReport < d.config.failCount)
    {
        d.failuresAtCurrentReport++;
        d.st.failedWrites++;
        return fail (dev, L"Scripted write failure");
    }

    // Example: with stallMs 8000 and a timeout of 5000, the first write fails after 5 s; an
    // immediate retry waits the remaining 3 s and is taken. Once the stall is over, later writes
    // still enter here but pass without waiting.
    if (reportNumber >= d.config.stallAtReport && d.config.stallAtReport >= 0)
    {
        if (! d.stallBegun)
        {
            d.stallBegun = true;
            // Fixed by the first write that reaches the stall, so retries do not prolong it.
            d.stallEnd = d.config.stallMs < 0 ? hidsim::Clock::time_point::max()
                                              : calledAt + std::chrono::milliseconds (d.config.stallMs);
        }

        // The device takes nothing until the stall ends; the write waits for it at most its timeout.
        const auto giveUp = calledAt + dev->writeTimeout;
        // The wait releases the lock, so reads go on and removeDevice can end it early.
        r.inputChanged.wait_until (g, std::min (d.stallEnd, giveUp), [&] { return ! d.st.present || hidsim::Clock::now() >= d.stallEnd; });

        // The wait may have ended by removal, by timeout or by the end of the stall; only the last
        // lets the write go on.
        if (! d.st.present || hidsim::Clock::now() < d.stallEnd)
        {
            d.st.failedWrites++;
            return fail (dev, d.st.present ? L"The device took no report within the write timeout" : L"Device disconnected");
        }
    }

    if (d.config.reportPeriod.count() > 0)
    {
        const auto slot = hidsim::takeSlot (d, hidsim::Clock::now());
        // Released for the sleep so that other threads can read or unplug meanwhile, which is why
        // presence is checked again afterwards. The handle's shared pointer keeps d valid.
        g.unlock();

        // Windows' sleep may end up to a tick early: the report is never taken before its slot.
        while (hidsim::Clock::now() < slot)
            std::this_thread::sleep_until (slot);

        g.lock();

        if (! d.st.present)
        {
            d.st.failedWrites++;
            return fail (dev, L"Device disconnected");
        }
    }

    hidsim::Report report (data, data + length);
    d.st.reports.push_back (report);
    d.st.calledAt.push_back (calledAt);
    d.st.takenAt.push_back (hidsim::Clock::now());
    // Comes after recording because answer looks through the recorded reports to choose the
    // version text.
    hidsim::answer (d, report);

    // The report that reaches the limit still succeeds: with a value of 3 the third write returns
    // its length and the fourth fails.
    if (d.config.vanishAfterReport >= 0 && static_cast<int> (d.st.reports.size()) >= d.config.vanishAfterReport)
        d.st.present = false;

    r.inputChanged.notify_all();
    dev->lastError.clear();

    // Copied under the lock and called after it is released, so the observer may itself remove the
    // device or queue input.
    auto observer = r.observer;
    const auto path = d.config.path;
    g.unlock();

    if (observer)
        observer (path, report);

    return static_cast<int> (length);
}

// A negative time waits without limit, zero only looks, and a positive one waits that long.
// Returns the bytes copied, 0 when nothing came, or -1 on failure.
int HID_API_EXPORT HID_API_CALL hid_read_timeout (hid_device* dev, unsigned char* data, size_t length, int milliseconds)
{
    if (dev == nullptr || data == nullptr)
        return -1;

    auto& r = registry();
    std::unique_lock<std::mutex> g (r.lock);
    auto& d = *dev->device;

    auto ready = [&] { return ! d.input.empty() || d.config.floodsInput || ! d.st.present || dev->closed; };

    if (milliseconds < 0)
        r.inputChanged.wait (g, ready);
    else if (milliseconds > 0)
        r.inputChanged.wait_for (g, std::chrono::milliseconds (milliseconds), ready);

    // Checked before the queue, so reports still unread when the device goes away are not
    // delivered.
    if (! d.st.present || dev->closed)
        return fail (dev, L"Device disconnected");

    // Made one at a time and only when the queue is empty, so flooding does not grow the queue and
    // real input is delivered first.
    if (d.input.empty() && d.config.floodsInput)
        d.input.push_back (hidsim::Report (64, 0xF1));

    if (d.input.empty())
        return 0;

    auto report = std::move (d.input.front());
    // The whole report leaves the queue even if the buffer is shorter: reading 8 bytes of a
    // 64-byte report drops the other 56.
    d.input.erase (d.input.begin());

    const auto n = std::min (length, report.size());

    if (n > 0)
        std::memcpy (data, report.data(), n);

    dev->lastError.clear();
    return static_cast<int> (n);
}

int HID_API_EXPORT HID_API_CALL hid_read (hid_device* dev, unsigned char* data, size_t length)
{
    if (dev == nullptr)
        return -1;

    bool nonBlocking;

    {
        // Held just for the flag: hid_read_timeout takes the same lock.
        std::lock_guard<std::mutex> g (registry().lock);
        nonBlocking = dev->nonBlocking;
    }

    return hid_read_timeout (dev, data, length, nonBlocking ? 0 : -1);
}

int HID_API_EXPORT HID_API_CALL hid_set_nonblocking (hid_device* dev, int nonblock)
{
    if (dev == nullptr)
        return -1;

    std::lock_guard<std::mutex> g (registry().lock);
    dev->nonBlocking = nonblock != 0;
    return 0;
}

int HID_API_EXPORT HID_API_CALL hid_send_feature_report (hid_device* dev, const unsigned char* data, size_t length)
{
    if (dev == nullptr || data == nullptr || length == 0)
        return -1;

    std::lock_guard<std::mutex> g (registry().lock);

    if (! dev->device->st.present)
        return fail (dev, L"Device disconnected");

    // Stored with the id byte first, which is what hid_get_feature_report searches by.
    dev->device->st.featureReports.emplace_back (data, data + length);
    return static_cast<int> (length);
}

int HID_API_EXPORT HID_API_CALL hid_get_feature_report (hid_device* dev, unsigned char* data, size_t length)
{
    // Answers with the last feature report sent with the same report id, else zeros.
    if (dev == nullptr || data == nullptr || length == 0)
        return -1;

    std::lock_guard<std::mutex> g (registry().lock);
    auto& d = *dev->device;

    if (! d.st.present)
        return fail (dev, L"Device disconnected");

    const auto id = data[0];
    // Byte 0 keeps the requested id. length is at least 1 here, so the subtraction cannot wrap.
    std::memset (data + 1, 0, length - 1);

    // Newest first, so the latest report sent with this id wins. Byte 0 exists in each entry
    // because sending refuses a length of zero.
    for (auto it = d.st.featureReports.rbegin(); it != d.st.featureReports.rend(); ++it)
    {
        if ((*it)[0] == id)
        {
            const auto n = std::min (length, it->size());
            std::memcpy (data, it->data(), n);
            // The count is the stored length, capped by the buffer: 8 stored bytes read into 64
            // return 8. Without a match the full buffer length is returned.
            return static_cast<int> (n);
        }
    }

    return static_cast<int> (length);
}

int HID_API_EXPORT HID_API_CALL hid_get_input_report (hid_device* dev, unsigned char* data, size_t length)
{
    // The simulated devices answer through the interrupt pipe only.
    if (dev == nullptr || data == nullptr || length == 0)
        return -1;

    std::lock_guard<std::mutex> g (registry().lock);
    return fail (dev, L"hid_get_input_report is not supported by the simulated device");
}

void HID_API_EXPORT HID_API_CALL hid_close (hid_device* dev)
{
    if (dev == nullptr)
        return;

    std::function<void (const std::string&)> observer;
    std::string path;

    {
        std::lock_guard<std::mutex> g (registry().lock);
        dev->closed = true;
        dev->device->st.closes++;
        dev->device->st.openHandles--;
        registry().inputChanged.notify_all();
        observer = registry().closeObserver;
        path = dev->device->config.path;
    }

    // Called unlocked, after the counters were updated, so an observer that asks for state()
    // already sees this handle closed.
    if (observer)
        observer (path);

    // Pointers obtained from hid_get_device_info or hid_error for this handle end here.
    hidsim::freeInfo (dev->info);
    delete dev;
}

int HID_API_EXPORT_CALL hid_get_manufacturer_string (hid_device* dev, wchar_t* string, size_t maxlen)
{
    if (dev == nullptr)
        return -1;

    const auto& c = dev->device->config;
    return copyText (dev, c.hasManufacturer, c.manufacturer, string, maxlen);
}

int HID_API_EXPORT_CALL hid_get_product_string (hid_device* dev, wchar_t* string, size_t maxlen)
{
    if (dev == nullptr)
        return -1;

    const auto& c = dev->device->config;
    return copyText (dev, c.hasProduct, c.product, string, maxlen);
}

int HID_API_EXPORT_CALL hid_get_serial_number_string (hid_device* dev, wchar_t* string, size_t maxlen)
{
    if (dev == nullptr)
        return -1;

    // A serial number counts as present even when it is empty, so it then yields an empty string
    // and not an error.
    return copyText (dev, true, dev->device->config.serialNumber, string, maxlen);
}

struct hid_device_info HID_API_EXPORT* HID_API_CALL hid_get_device_info (hid_device* dev)
{
    if (dev == nullptr)
        return nullptr;

    std::lock_guard<std::mutex> g (registry().lock);

    // Later calls return the same pointer. If the allocation failed, the next call tries again.
    if (dev->info == nullptr)
        dev->info = hidsim::makeInfo (dev->device->config);

    return dev->info;
}

int HID_API_EXPORT_CALL hid_get_indexed_string (hid_device* dev, int, wchar_t*, size_t)
{
    if (dev == nullptr)
        return -1;

    std::lock_guard<std::mutex> g (registry().lock);
    return fail (dev, L"hid_get_indexed_string is not supported by the simulated device");
}

HID_API_EXPORT const wchar_t* HID_API_CALL hid_error (hid_device* dev)
{
    // The text stays valid until the next call on the same handle (or, for null, any
    // open or enumeration), as with hidapi.
    std::lock_guard<std::mutex> g (registry().lock);
    const auto& text = dev != nullptr ? dev->lastError : registry().globalError;
    return text.empty() ? L"Success" : text.c_str();
}

HID_API_EXPORT const struct hid_api_version* HID_API_CALL hid_version (void)
{
    // Static because callers receive its address. The numbers come from the hidapi header this was
    // built with.
    static const hid_api_version version { HID_API_VERSION_MAJOR, HID_API_VERSION_MINOR, HID_API_VERSION_PATCH };
    return &version;
}

HID_API_EXPORT const char* HID_API_CALL hid_version_str (void)
{
    return HID_API_VERSION_STR;
}

} // extern "C"
