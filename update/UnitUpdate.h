#pragma once

#include "update/DeviceSearch.h"
#include "update/FirmwareImage.h"
#include "update/HID_Write_Thread.h"
#include "update/WriteEventChannel.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/**
    One unit's firmware update, from its start to its verdict: the checks before anything is
    sent, the transfer on a write thread of its own (which claims the device), the device's
    finishing time, the wait for the same unit to come back (UnitIdentity: at whatever node it
    returns) and the check of the version it then reports. Front ends show its typed events;
    they keep no state of their own about the update.

    The image must be writable (FirmwareImage::getChecked): the transfer writes its checked
    bytes, taken at start(), and the check after it compares with their header, so any number
    of updates may write the same image side by side. The image object must outlive this one
    (its verdict names the image's signature).

    Threading: message thread only; the listener is called there. A verdict that comes at
    once (a refusal before anything is sent) is told before start() returns. The listener must
    not destroy this object from inside its calls.
*/
class UnitUpdate final : private juce::Timer
{
public:
    enum class Phase
    {
        ready,           ///< not started
        starting,        ///< started: the write thread claims and opens the device
        writing,         ///< the device is open and blocks go out
        finishing,       ///< every block is written; the device finishes the update
        waitingForUnit,  ///< waiting for the unit to come back after its restart
        verifying,       ///< the unit is back and asked for its version
        ended
    };

    /// How an update ended. Only `success` and `upToDate` leave working firmware that is known
    /// to be the image's (or, without a check, written whole).
    enum class Cause
    {
        success,           ///< written; verified when a check ran (versionAfter set)
        signatureRefused,  ///< not written: the image's signature is refused (FirmwareImage::getSignatureDecision)
        upToDate,          ///< not written: the unit already reports the image's version
        olderImage,        ///< not written: the image is older than the unit's firmware
        noAccess,          ///< not written: this user may not open the device's node
        deviceBusy,        ///< not written: another update writes the unit
        lockUnavailable,   ///< not written: the device's lock could not be taken (lockProblem)
        cannotOpen,        ///< not written: the device could not be opened (gone, or refused)
        otherReportLength, ///< not written: the collection's output reports are not the update's 65 bytes (reportLength)
        writeFailed,       ///< the transfer failed after bytesDone bytes: the unit needs the update again
        deviceStalled,     ///< the unit stopped taking reports after bytesDone bytes: it needs the update again
        imageChanged,      ///< not written: the image was not checked whole (it changed while it was read)
        stoppedBeforeWriting, ///< stopped before any block went out: the unit is as it was
        stopped,           ///< stopped during the transfer: the unit needs the update again
        stoppedFinishing,  ///< stopped during the finishing time: written, but not finished or checked
        stoppedVerifying,  ///< stopped while waiting for the unit's answer: written, not checked
        otherVersion,      ///< written, but the unit reports another version (versionAfter)
        notBack            ///< written, but the unit did not come back and answer in time
    };

    struct Outcome
    {
        Cause cause = Cause::success;
        HidDeviceDescription unit;     ///< as last found: after a restart, at its new node
        juce::String writtenPath;      ///< the node the update was for (unit.path before any restart)
        juce::String versionBefore;    ///< as given to the options; empty when unknown
        juce::String versionAfter;     ///< the answer of the check after the update, if any
        bool verified = false;         ///< the check after the update ran and matched
        juce::int64 bytesDone = 0;
        juce::int64 bytesTotal = 0;
        juce::String lockProblem;      ///< lockUnavailable: why

        /// notBack: the unit shares its serial with another and has no known port, so it was
        /// looked for at its own node only, and no answer from another unit could be taken
        /// for its own (UnitIdentity).
        bool indistinct = false;
        int reportLength = 0;          ///< otherReportLength: the collection's output report length
    };

    struct Options
    {
        bool verify = true;            ///< check the version after the update (format 2 images only)
        bool allowOlder = false;       ///< write an image older than the unit's firmware
        bool reinstall = false;        ///< write a unit that already reports the image's version
        bool versionAsked = false;     ///< versionBefore holds the unit's answer to the search
        juce::String versionBefore;
        int verificationTimeoutMs = 30000;
        std::function<bool (const juce::String& path)> mayOpen;   ///< empty: mayOpenDeviceNode
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void unitPhaseChanged (UnitUpdate&, Phase)                          {}
        virtual void unitProgress (UnitUpdate&, juce::int64 bytesDone, juce::int64 bytesTotal) { juce::ignoreUnused (bytesDone, bytesTotal); }
        /// Every second of the finishing time, the first included.
        virtual void unitFinishing (UnitUpdate&, int secondsLeft)                  { juce::ignoreUnused (secondsLeft); }
        virtual void unitEnded (UnitUpdate&, const Outcome&) = 0;
    };

    /// `image` and `listener` must outlive this object.
    UnitUpdate (FirmwareImage& image, const HidDeviceDescription& unit, Options, Listener& listener);

    /// Stops a running transfer at its next report and waits for the thread (never kills it).
    ~UnitUpdate() override;

    /// Checks what may be checked before anything is sent, then starts the transfer. Once only.
    void start();

    /// Ends the update as soon as it can: before the transfer at once, during the transfer
    /// at its next report (the device is closed), during the finishing time by cutting it
    /// short, while waiting for the unit at once. Nothing once it has ended.
    void stop();

    /// A device came or went: look for the returning unit now rather than at the next second.
    void devicesChanged();

    Phase getPhase() const noexcept                     { return phase; }
    bool hasEnded() const noexcept                      { return phase == Phase::ended; }

    /// True from start() until the transfer has ended (the unit's firmware is in flux).
    bool isTransferring() const noexcept                { return phase == Phase::starting || phase == Phase::writing; }

    const Outcome& getOutcome() const noexcept          { return outcome; }
    const HidDeviceDescription& getUnit() const noexcept { return outcome.unit; }
    const FirmwareImage& getImage() const noexcept      { return image; }
    int getSecondsToFinish() const noexcept             { return secondsToFinish; }

    /// Seconds from start() to the verdict (so far, while it runs).
    double getSeconds() const;

private:
    void writeEvent (const WriteEvent&);
    void tellProgress();
    void transferFailed (HID_Write_Thread::FailCause);
    void transferFinished();
    void lookForUnit();
    void versionAnswered (const HidDeviceDescription& found, const juce::String& version);
    void timerCallback() override;
    void setPhase (Phase);
    void end (Cause);

    FirmwareImage& image;
    std::shared_ptr<const CheckedImage> checked;   // what the transfer writes, from start()
    const Options options;
    Listener& listener;
    Outcome outcome;

    Phase phase = Phase::ready;
    bool stopAsked = false;
    bool queryOut = false;
    int secondsToFinish = 0;
    juce::int64 bytesTold = -1;
    juce::uint32 deadline = 0;
    double startedAt = 0, endedAt = 0;

    DeviceSearch search;   // finds and asks the returning unit; keeps the HID layer up

    juce::WeakReference<UnitUpdate>::Master masterReference;
    friend class juce::WeakReference<UnitUpdate>;
    const juce::WeakReference<UnitUpdate> self { this };

    // After what they use, so that they stop first.
    HID_Write_Thread writeThread { &image };
    WriteEventChannel events { writeThread, [this] (const WriteEvent& e) { writeEvent (e); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UnitUpdate)
};
