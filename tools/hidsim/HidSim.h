#pragma once

// Simulated HID devices behind hidapi's C functions (hid_init ... hid_version_str).
// Tests link the `hidsim` library in place of libhidapi and describe devices here; the
// program's code calls hidapi unchanged. All functions are thread-safe.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hidsim
{

using Report = std::vector<std::uint8_t>;
using TimePoint = std::chrono::steady_clock::time_point;

/// How a device with a `reportPeriod` paces the reports it accepts.
enum class Pace
{
    /// One slot per period: a report is taken at the later of its hid_write call and the
    /// previous report's slot plus one period. A late wake-up or a pause of the writer
    /// shorter than a period does not slow the reports after it.
    absolute,

    /// One period per write: a report is taken one period after its hid_write call (when
    /// the writer writes again at once, one period after the previous write returned), and
    /// never sooner than one period after the previous report. Every delay of the writer
    /// between writes adds to the total time.
    relative
};

/// One simulated device (one hidapi enumeration record, one path).
struct DeviceConfig
{
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t releaseNumber = 0x0100;
    std::uint16_t usagePage = 0xFF00;
    std::uint16_t usage = 0x0001;
    int interfaceNumber = 0;
    bool hasManufacturer = true;      ///< false: the record's manufacturer_string is null
    std::wstring manufacturer;
    bool hasProduct = true;           ///< false: the record's product_string is null
    std::wstring product;
    std::string path;                 ///< unique; opens the device
    std::wstring serialNumber;        ///< the record's serial_number (empty: none)

    /// Answer to the one-byte "V" request (report byte 1 = 0x56): a 64-byte input report
    /// whose bytes 3.. hold this text (as hidapi delivers it, without a report id).
    std::string versionText;
    std::string updatedVersionText;   ///< non-empty: answered instead of versionText once firmware data came (a report with byte 1 = 0x01)
    bool answersVersion = true;       ///< false: the "V" request gets no answer at all

    // Scripted faults. Report numbers count every hid_write call the device receives, from 0.
    int failAtReport = -1;            ///< hid_write of report K fails ...
    int failCount = 0;                ///< ... this many times in a row, then succeeds
    int vanishAfterReport = -1;       ///< after K accepted reports the device is unplugged
    int stallAtReport = -1;           ///< from report K on, the device takes nothing ...
    int stallMs = 0;                  ///< ... for this long (-1: never again); a write waits for it
                                      ///< up to its write timeout, then fails without the report taken
    bool refuseOpen = false;          ///< hid_open / hid_open_path fail
    std::vector<Report> pendingInput; ///< input reports waiting before anything is written
    bool floodsInput = false;         ///< an input report is always waiting: every read gets one (64 bytes of 0xF1) when nothing else is queued
    std::chrono::microseconds reportPeriod { 0 }; ///< pace: at most one accepted report per period
    Pace reportPace = Pace::absolute; ///< how reportPeriod counts (no effect without a period)

    /// Optional: answers to any output report other than "V"; each returned report is queued
    /// as input. Used to script the framed command exchange.
    std::function<std::vector<Report> (const Report& outputReport)> responder;
};

/// What the device saw. `reports` holds every accepted output report exactly as written
/// (report id byte included), in order; `calledAt` and `takenAt` run beside it.
struct DeviceState
{
    std::vector<Report> reports;
    std::vector<TimePoint> calledAt;  ///< when the hid_write call that delivered report n began
    std::vector<TimePoint> takenAt;   ///< when the device took report n (after its pace);
                                      ///< hid_write returns right after, apart from the observer
    int writeCalls = 0;               ///< every hid_write call, failed ones included
    int failedWrites = 0;
    int opens = 0;
    int closes = 0;
    int openHandles = 0;              ///< handles open right now
    std::size_t pendingInput = 0;     ///< input reports not yet read
    bool present = true;
    std::vector<Report> featureReports; ///< every feature report sent, report id byte included
};

void reset();                                   ///< removes every device and all state
void addDevice (const DeviceConfig&);           ///< plugs a device in
void removeDevice (const std::string& path);    ///< unplugs it (open handles start failing)
void queueInput (const std::string& path, const Report&);
DeviceState state (const std::string& path);    ///< a copy; a default state for unknown paths
int hidInitCalls();                             ///< hid_init calls since reset()
int hidExitCalls();                             ///< hid_exit calls since reset()

/// Called after every accepted output report (outside the registry lock, on the writing
/// thread). Used by the preload build to append the reports to a file; tests may use it
/// to observe the order of reports against other events. Empty = none.
void setReportObserver (std::function<void (const std::string& path, const Report&)>);

/// Called after every hid_close (outside the registry lock, on the closing thread), with the
/// path of the device the handle was open on. Used by the preload build. Empty = none.
void setCloseObserver (std::function<void (const std::string& path)>);

} // namespace hidsim
