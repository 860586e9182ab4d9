#pragma once

#include "device/DeviceWriteLock.h"
#include "device/HidDevice.h"
#include "update/BackgroundQueue.h"
#include "update/FirmwareImage.h"
#include "update/HID_Write_Thread.h"
#include "update/UpdateStep.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

/**
    One firmware update at a time, with no window: the image, the search for the device it
    names, the write thread and the step the update is in. The window and the console program
    both drive it and show what it tells them.

    Commands and state: message thread only. The write thread's events and the answers of the
    device's version query (asked on a queue of its own, so a slow device never holds up the
    message thread) are posted here and handled in the order they were sent. Listeners are
    told on the message thread.

    The step changes only by requestStep: after `finished` nothing is shown again (a request
    for readyToUpdate is ignored, others are stored silently); after `failed` requests for
    selectFile and waitingForDevice are ignored, so a result stays until something new happens.
    While the check after an update waits for the device (Verification::pending), searches do
    not change the step: `finished` stays until the check's verdict. Nor do they while the
    image is a firmware file that cannot be sent (`fileInvalid` stays).
*/
class UpdateSession final : private HID_Write_Thread::Listener
{
public:
    /// What the last device search found.
    struct DeviceStatus
    {
        enum class Kind
        {
            notSearched,
            none,           ///< no device for the image (or no default device without one)
            waitingForFile, ///< a device, and no complete image yet
            noAccess,       ///< the target device, which this user may not open (mayOpenDeviceNode)
            found           ///< the image's device; `version` set when it was asked
        };

        Kind kind = Kind::notSearched;
        HidDeviceDescription device;
        juce::Array<HidDeviceDescription> matches;  ///< every device that fits (findMatchingDevices)
        bool versionAsked = false;  ///< format 2 images ask the device for its version
        juce::String version;       ///< its answer; empty when it gave none
    };

    /// Why the last update failed; `none` until one fails, and again once one starts.
    enum class Failure
    {
        none,
        deviceBusy,   ///< another update (in this or another program) writes the device
        cannotOpen,   ///< the device was found but could not be opened
        writeFailed,  ///< a report was refused or the device went away while writing
        stopped,      ///< stop() cut the transfer before its last block
        imageChanged  ///< the file changed after it was opened: the device did not get the checked bytes
    };

    /// The check after a successful update of a format 2 image: the device is searched again
    /// and asked for its version, which must be the image's.
    enum class Verification
    {
        none,          ///< no check (format 0, switched off, cancelled, or no update yet)
        pending,       ///< waiting for the device to come back and answer
        verified,      ///< it reports the image's version
        otherVersion,  ///< it reports another version (getVerificationAnswer)
        notBack        ///< it did not answer within the time-out
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;

        /// The step to show, after the step rule let it through (silent changes are not told).
        virtual void stepShown (int step) = 0;

        /// A device search ended with this result.
        virtual void deviceStatusChanged (const DeviceStatus&) {}

        /// The newest progress of the running transfer, percent; fast changes are merged.
        virtual void progressChanged (float percent)   { juce::ignoreUnused (percent); }

        /// The check after an update began or ended (see Verification).
        virtual void verificationChanged (Verification) {}
    };

    UpdateSession();

    /// Stops a running transfer at its next report and waits for it (never kills it).
    ~UpdateSession() override;

    /// Listeners are not owned; add and remove them on the message thread.
    void addListener (Listener* listener)              { listeners.addIfNotAlreadyThere (listener); }
    void removeListener (Listener* listener)           { listeners.removeFirstMatchingValue (listener); }

    //==============================================================================
    /// Opens the file as the firmware image and searches its device, or shows `fileInvalid`
    /// (also for a valid image whose payload is not all in the file: FirmwareImage::isComplete).
    /// Ignored (false) while an update is in progress: the image the thread reads is never
    /// replaced under it.
    bool openImage (const juce::String& path);

    /// Reads the image's header again (its description follows the current language); never
    /// while an update is in progress.
    void reloadImageTexts();

    /// Searches the image's device (or a default device) now; nothing while an update is in
    /// progress. A device this user may not open is told as DeviceStatus::Kind::noAccess, and
    /// with a complete image the step is waitingForDevice. A format 2 image's device is asked for its version off the message thread;
    /// an answer that arrives after a newer search started is dropped.
    void search();

    /// A search 1 ms later. At most one waits to run; a request while a search runs (its
    /// version query not yet answered) makes one more run after it.
    void scheduleSearch();

    /// Starts an update of the image's device (the chosen one, see chooseDevice); false when
    /// nothing started. Nothing changes when an update is in progress, the image is not
    /// complete, or its device is not connected or may not be opened by this user; a device that another update holds shows `failed` with
    /// Failure::deviceBusy. The device is held (DeviceWriteLock) until the update has ended.
    bool start();

    /// Asks the running update to stop between two reports: a cut transfer ends as a failure
    /// with the device closed. Nothing when no update is in progress.
    void stop();

    /// Tests only: replaces mayOpenDeviceNode, for devices that are not nodes of the file system.
    void setAccessCheck (std::function<bool (const juce::String& path)> check)  { accessCheck = std::move (check); }

    /// After a successful update of a format 2 image the session searches the device again
    /// (once a second and at every search asked for) until it answers its version or the
    /// time-out passes. On by default.
    void setVerifyAfterUpdate (bool shouldVerify)       { verifyAfterUpdate = shouldVerify; }

    /// Ends a pending check without a verdict (Verification::none): the user moved on.
    void cancelVerification();

    /// Tests only: the time the device has to come back (default verificationTimeoutMs).
    void setVerificationTimeoutMs (int milliseconds)    { verificationTimeoutMs = milliseconds; }
    static constexpr int defaultVerificationTimeoutMs = 30000;

    /// The only way the step changes (see the class comment).
    void requestStep (int newStep);

    //==============================================================================
    int getStep() const noexcept                        { return step; }
    Failure getFailure() const noexcept                 { return failure; }
    Verification getVerification() const noexcept       { return verification; }

    /// The version the device answered in the check after the update (verified, otherVersion).
    const juce::String& getVerificationAnswer() const noexcept { return verificationAnswer; }

    /// The connected device reported a version (format 2 images ask) and the image's is older;
    /// both are dotted numbers (FirmwareVersion::isOlder).
    bool isImageOlderThanDevice() const;
    int getSecondsToFinish() const noexcept             { return secondsToFinish; }

    /// From a start until its final event ("StepUpdateFail" or "StepUpdateFinish") was handled.
    bool isUpdateRunning() const noexcept               { return updateInProgress; }

    /// A search is scheduled, or waits for a version answer.
    bool isSearchPending() const noexcept               { return searchScheduled || searchRunning; }

    const FirmwareImage& getImage() const noexcept      { return image; }
    const DeviceStatus& getDeviceStatus() const noexcept { return deviceStatus; }

    /// Every connected device the image names (ids, and its manufacturer and product texts
    /// when it has them), or, for an image that names none or no image, the devices of the
    /// first default pair that has any. The first is the one the search takes by default.
    juce::Array<HidDeviceDescription> findMatchingDevices();

    /// The device to update from now on, by its path; empty: the first match (the default).
    /// A chosen device that is not connected is never replaced by another one: there is then
    /// no target device until it returns or another one is chosen. When a search finds
    /// several devices and none is chosen, it chooses the first by its path, so that its
    /// removal never moves the update to another device.
    void chooseDevice (const juce::String& path)        { chosenPath = path; }
    const juce::String& getChosenDevice() const noexcept { return chosenPath; }

    /// Fills `description` with the target device (see findMatchingDevices and chooseDevice).
    /// False when it is not connected.
    bool findTargetDevice (HidDeviceDescription& description);

    /// As findTargetDevice, among matches already found.
    bool targetAmong (const juce::Array<HidDeviceDescription>& matches, HidDeviceDescription& description) const;

private:
    void handleUpdateEvent (juce::String name, const void* value, int valueSize) override;
    void handleNamedEvent (const juce::String& name, int value);
    void updateEnded (Failure cause);
    void checkAgainLater();
    void endVerification (Verification result, const juce::String& answer);
    void beginTransfer();
    void versionAnswered (int generation, const DeviceStatus& status);
    void showDeviceStatus (DeviceStatus status);
    void searchEnded();
    void searchStep (int newStep);

    /// Calls every listener; one may remove listeners during its call.
    template <typename Call>
    void tellListeners (Call&& call)
    {
        for (int i = listeners.size(); --i >= 0;)
        {
            call (*listeners.getUnchecked (i));
            i = juce::jmin (i, listeners.size());
        }
    }

    int step = selectFile;
    Failure failure = Failure::none;
    juce::String chosenPath;
    std::function<bool (const juce::String&)> accessCheck;
    bool stopRequested = false;
    bool verifyAfterUpdate = true;
    int verificationTimeoutMs = defaultVerificationTimeoutMs;
    Verification verification = Verification::none;
    juce::String verificationAnswer;
    int verificationGeneration = 0;
    juce::uint32 verificationDeadline = 0;
    int secondsToFinish = 0;
    bool updateInProgress = false;
    DeviceStatus deviceStatus;

    bool searchScheduled = false;
    bool searchRunning = false;
    bool searchAgain = false;
    int searchGeneration = 0;

    std::atomic<float> latestProgress { 0.0f };
    std::atomic<bool> progressPostWaiting { false };

    juce::Array<Listener*> listeners;
    FirmwareImage image;
    HidDevice hidDevice;

    // Posted work holds a weak reference: it finds the session gone rather than dangling.
    // Made here, on the message thread, before any other thread can copy it.
    juce::WeakReference<UpdateSession>::Master masterReference;
    friend class juce::WeakReference<UpdateSession>;
    const juce::WeakReference<UpdateSession> self { this };

    // Held from a start until the update's final event was handled.
    std::unique_ptr<DeviceWriteLock> writeLock;

    // After the image and the HID layer they use, so they stop first in any case.
    HID_Write_Thread writeThread { &image };
    BackgroundQueue deviceQueries { "Device queries" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateSession)
};
