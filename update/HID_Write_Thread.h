#pragma once

#include "update/CheckedImage.h"
#include "update/FirmwareImage.h"

#include <juce_core/juce_core.h>

#include <hidapi.h>

#include <atomic>
#include <functional>
#include <memory>

class DeviceClaim;

/// Writes the payload of a FirmwareImage into a device in its update mode: 540-byte blocks,
/// each as nine 65-byte HID output reports, with steps and progress reported to listeners.
///
/// Only the whole blocks of a writable image are sent, from its checked bytes
/// (FirmwareImage::getChecked), which the thread takes when the update starts: the file is
/// not read again, and nothing is hashed while the reports go out.
///
/// Before anything else the thread claims the device for writing (DeviceClaim): a device that
/// another writer holds, or whose lock cannot be taken, ends the run with "StepUpdateFail"
/// (deviceBusy, lockUnavailable) before "StepUpdateStart", and nothing is sent. The claim is
/// held until the run's final event has been sent, and the device is opened through it
/// (DeviceClaim::openDevice): the node written is the node locked.
///
/// Events, in order: "StepUpdateStart", "progress" (float 0.0), "StepFlashWritting" once the
/// device is open, "progress" as blocks go out (percent, float, rising to 100.0; at most once
/// per progressIntervalMs, and always after the last block), then, when the
/// image asks for a post-update delay, "StepUpdateWaitToFinish" (int32: the whole seconds
/// left) at its start and once a second, and last "StepUpdateFinish". "StepUpdateFail" ends
/// the run instead when the device cannot be opened, a report fails five times in a row or is
/// not taken within the write timeout (HidDevice::reportWriteTimeoutMs), no
/// block could be sent at all, or a stop was requested before the last block went out; its
/// value (int32) is the FailCause. Every run that starts ends with exactly one of
/// "StepUpdateFinish" and "StepUpdateFail".
///
/// Threading: setDevicePath, startUpdate and the listener list changes run on the message
/// thread; requestStop on any thread; the events are sent from the write thread with the
/// listener lock held. The image object is looked at only in startUpdate; the thread keeps
/// its CheckedImage alive by itself. Stop the thread (destroy this object) before the HID
/// layer goes away.
class HID_Write_Thread final : public juce::Thread
{
public:
    /// Receives the update events on the write thread, with the listener lock held: copy what
    /// is needed (the value lives only during the call) and hand it to the message thread.
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /// `value` is null or points to `valueSize` bytes (the float of "progress").
        virtual void handleUpdateEvent (juce::String name, const void* value, int valueSize) = 0;
    };

    /// Why a run ended with "StepUpdateFail": the event's int32 value.
    enum class FailCause : std::int32_t
    {
        cannotOpen = 1,  ///< the device could not be opened (gone, no access to its node, or its node made again for another unit since it was locked)
        writeFailed = 2, ///< a report failed five times in a row, or no block could be sent
        stopped = 3,     ///< a stop was requested before the last block went out
        imageChanged = 4, ///< the image was not writable when the update started (not checked,
                          ///< or refused): nothing was sent
        deviceBusy = 5,   ///< another writer holds the device; nothing was sent
        lockUnavailable = 6, ///< the device's lock could not be taken (getLockProblem); nothing was sent
        deviceStalled = 7,  ///< the device took no report for the whole write timeout: it stopped taking
                            ///< reports (the report is not sent again: it may still go out)
        otherReportLength = 8 ///< the system gives the collection another output report length than the
                              ///< update's 65 bytes (getReportLength): another collection or kind of unit; nothing was sent
    };

    /// `image` is not owned; it must outlive this object, and is looked at only in startUpdate.
    explicit HID_Write_Thread (FirmwareImage* image);

    /// Asks the thread to stop and waits until it has ended by itself (it is never killed:
    /// a stop is honoured between two reports and during the waits).
    ~HID_Write_Thread() override;

    /// The platform path of the device to write to (HidDeviceDescription::path).
    void setDevicePath (const juce::String& path);
    const juce::String& getDevicePath() const noexcept   { return devicePath; }

    /// Starts one update of the image's checked bytes unless one is running; false when it did
    /// not start. A run that has sent its final event but not yet returned is waited for.
    /// Pauses 5 s after the second block for the product "Tarvonel" by "VEK", which needs that
    /// time to erase its flash.
    bool startUpdate();

    /// As startUpdate, with these checked bytes (null: nothing is sent, the run fails).
    bool startUpdate (std::shared_ptr<const CheckedImage> bytesToWrite);

    /// Asks the update to stop at the next report boundary (or to cut its start and
    /// post-update waits short). A transfer stopped before its last block ends with
    /// "StepUpdateFail" and the device closed; once every block is written, it ends with
    /// "StepUpdateFinish". A stop asked before the run has begun (even before startUpdate)
    /// holds for that run: it ends before its first report. The request is used up when a
    /// run ends.
    void requestStop();

    /// Whole blocks written so far in the running (or last) run; any thread.
    juce::int64 getBlocksWritten() const noexcept       { return blocksWritten.load(); }

    /// Why the device's lock could not be taken, after a run that failed with lockUnavailable.
    juce::String getLockProblem() const;

    /// The output report length the system gave, after a run that failed with otherReportLength.
    int getReportLength() const noexcept                { return reportLength.load(); }

    /// The payload goes out in blocks of this many bytes, whole blocks only.
    static constexpr int blockSize = FirmwareImage::blockSize;

    /// The longest post-update delay honoured; a longer one from the file is cut to this.
    static constexpr int maxPostUpdateDelaySeconds = 600;

    /// True when the running (or last started) update pauses after its second block.
    bool pausesAfterSecondBlock() const noexcept         { return pauseAfterSecondBlock; }

    /// "progress" is sent at most this often while blocks go out: once a frame of a 60 Hz
    /// screen. The last block's is always sent.
    static constexpr double progressIntervalMs = 1000.0 / 60.0;

    /// Adds a listener (not owned) unless it is already in the list.
    void addListener (Listener* listener);

    /// Removes it if present; safe from inside a callback.
    void removeListener (Listener* listener);

    /// Sends one event to every listener, the most recently added first.
    void sendUpdateEvent (const juce::String& name, const void* value = nullptr, int valueSize = 0);

    //==============================================================================
    /// Tests only: the wait before the thread begins (default 10 ms, cut short by a stop).
    void setStartDelayMs (int milliseconds) noexcept     { startDelayMs = milliseconds; }

    /// Tests only: the least time between two "progress" events (0: one per block).
    void setProgressIntervalMs (double milliseconds) noexcept { progressInterval = milliseconds; }

    /// Tests only: what happens for the pause after the second block (default: wait 5000 ms,
    /// cut short by a stop request). Runs on the write thread.
    void setSecondBlockPause (std::function<void()> pause);

    void run() override;

private:
    enum class Outcome { written, failed, stalled, stopped };

    Outcome writeBlocks (hid_device* device, const CheckedImage& bytes);
    Outcome writeReport (hid_device* device, const unsigned char* report);
    void waitAfterUpdate (int delaySeconds);
    void sendFail (FailCause cause);
    bool shouldStop() const noexcept    { return stopRequested.load() || threadShouldExit(); }
    void runClaimed (const DeviceClaim&);

    static constexpr int reportSize = 65;
    static constexpr int packetDataSize = 60;
    static constexpr int attemptsPerReport = 5;

    juce::String devicePath;
    FirmwareImage* image;
    std::shared_ptr<const CheckedImage> checked;   // what the running (or last) update writes
    double progressInterval = progressIntervalMs;
    bool pauseAfterSecondBlock = false;
    int startDelayMs = 10;
    std::function<void()> secondBlockPause;
    juce::Array<Listener*, juce::CriticalSection> listeners;
    std::atomic<bool> stopRequested { false };
    std::atomic<juce::int64> blocksWritten { 0 };
    std::atomic<int> reportLength { 0 };
    juce::CriticalSection problemLock;
    juce::String lockProblem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HID_Write_Thread)
};
