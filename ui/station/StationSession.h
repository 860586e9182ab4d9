#pragma once

#include "station/DeviceFlash.h"
#include "station/StationLog.h"
#include "station/StationArrivals.h"
#include "station/StationProfile.h"
#include "update/DeviceSearch.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class ArrivalWatch;

/**
    The station as its window runs it: every unit that fits the image is written once per
    arrival, side by side, and its result goes to the profile's log. A unit is known by its
    port, else its serial, else its node (UnitIdentity::keyOf), so one that restarts at another
    node is not written twice; a unit that failed is written again only after it has been
    unplugged and plugged in.

    Each slot is a port the profile names or a place where a unit was seen (its port, else the
    unit itself when it has none); slots stay once seen, in the order they appeared, the
    profile's first.

    Threading: message thread only. The listener is told of every change; it decides how often
    to draw (progress comes with every block).
*/
class StationSession final : private DeviceFlash::Listener,
                             private juce::Timer
{
public:
    enum class State
    {
        waiting,      ///< no unit, or a unit being asked for its version
        writing,      ///< blocks go out (Slot::bytesDone of Slot::bytesTotal)
        finishing,    ///< written; the unit finishes the update or is checked
        passed,
        failed,       ///< Slot::resultName says why
        upToDate,     ///< the unit already runs the image's version: not written
        notAllowed    ///< only-slots, and the profile names no slot for the port
    };

    struct Slot
    {
        juce::String name;            ///< the profile's name, else the port, else the unit's serial or node
        juce::String port;
        State state = State::waiting;
        bool present = false;         ///< a unit is plugged in
        juce::String serial;          ///< untrusted texts, as the unit gave them
        juce::String versionBefore;
        juce::String versionAfter;
        juce::int64 bytesDone = 0;
        juce::int64 bytesTotal = 0;
        juce::String resultName;      ///< the log's result ("write_failed"); empty while none
    };

    struct Counters
    {
        int passed = 0;
        int failed = 0;
        int upToDate = 0;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void stationChanged() = 0;
        /// A result could not go into the log; `problem` says why (the system's words, from the
        /// log file). The station takes no new unit until every waiting result is in the log.
        virtual void logFailed (const juce::String& problem) { juce::ignoreUnused (problem); }
        /// Every waiting result is in the log again; the station takes units again.
        virtual void logWrittenAgain() {}
    };

    /// `image` (complete, checked) and `listener` must outlive this object.
    StationSession (FirmwareImage& image, const StationProfile& profile, std::optional<StationLog> log, Listener& listener);
    ~StationSession() override;

    /// Starts watching for units.
    void start();

    /// Takes no new unit; `ended` runs (on the message thread) once no update runs, at once
    /// when none does.
    void endWhenDone (std::function<void()> ended);

    const std::vector<Slot>& getSlots() const noexcept   { return slots; }
    const Counters& getCounters() const noexcept         { return counters; }

    /// A result waits for the log: no new unit is taken until it is written.
    bool isHeldByTheLog() const noexcept                 { return logHeld; }

    /// Units whose update runs (asked, written, finishing or checked).
    int getRunningCount() const noexcept                 { return (int) units.size(); }

    /// Looks for arrivals and departures now (also every second, and at every USB notice).
    void look();

private:
    struct Unit
    {
        HidDeviceDescription device;
        juce::String version;
        std::unique_ptr<DeviceFlash> flash;   // null while the version is asked
    };

    void timerCallback() override;
    const HidDeviceDescription* inHand (const juce::String& key) const;
    bool writeLog();   ///< true when every result is in the log (or there is none)
    void arrived (const juce::String& key, const HidDeviceDescription& device);
    void begin (Unit& unit);
    bool isSettling (const juce::String& key) const;
    Slot& slotOf (const HidDeviceDescription& device);
    static void clear (Slot&);   ///< keeps the name and the port
    void endIfDone();

    void flashWriting (DeviceFlash&) override;
    void flashProgress (DeviceFlash&, juce::int64 bytesDone) override;
    void flashFinishing (DeviceFlash&, int secondsLeft) override;
    void flashEnded (DeviceFlash&) override;

    FirmwareImage& image;
    const StationProfile profile;
    std::optional<StationLog> log;
    Listener& listener;

    std::vector<Slot> slots;
    Counters counters;
    DeviceSearch search;
    std::unique_ptr<ArrivalWatch> watch;
    std::map<juce::String, std::unique_ptr<Unit>> units;     ///< by unit key: being asked or updated
    std::vector<std::unique_ptr<Unit>> retired;              ///< ended, destroyed at the next look
    StationArrivals arrivals;                                ///< which units are taken, look after look
    std::function<void()> onEnded;
    bool stopping = false;
    bool logHeld = false;                                    ///< a result waits for the log: no new unit is taken

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StationSession)
};
