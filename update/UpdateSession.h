#pragma once

#include "device/HidDevice.h"
#include "update/BackgroundQueue.h"
#include "update/FirmwareImage.h"
#include "update/HID_Write_Thread.h"
#include "update/UpdateStep.h"

#include <juce_events/juce_events.h>

#include <atomic>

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
            waitingForFile, ///< a device, and no valid image yet
            found           ///< the image's device; `version` set when it was asked
        };

        Kind kind = Kind::notSearched;
        HidDeviceDescription device;
        bool versionAsked = false;  ///< format 2 images ask the device for its version
        juce::String version;       ///< its answer; empty when it gave none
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
    };

    UpdateSession();

    /// Stops a running transfer at its next report and waits for it (never kills it).
    ~UpdateSession() override;

    /// Listeners are not owned; add and remove them on the message thread.
    void addListener (Listener* listener)              { listeners.addIfNotAlreadyThere (listener); }
    void removeListener (Listener* listener)           { listeners.removeFirstMatchingValue (listener); }

    //==============================================================================
    /// Opens the file as the firmware image and searches its device, or shows `fileInvalid`.
    /// Ignored (false) while an update is in progress: the image the thread reads is never
    /// replaced under it.
    bool openImage (const juce::String& path);

    /// Reads the image's header again (its description follows the current language); never
    /// while an update is in progress.
    void reloadImageTexts();

    /// Searches the image's device (or a default device) now; nothing while an update is in
    /// progress. A format 2 image's device is asked for its version off the message thread;
    /// an answer that arrives after a newer search started is dropped.
    void search();

    /// A search 1 ms later. At most one waits to run; a request while a search runs (its
    /// version query not yet answered) makes one more run after it.
    void scheduleSearch();

    /// Starts an update of the image's device; false (and nothing changes) when an update is
    /// in progress, the image is not valid or its device is not connected.
    bool start();

    /// Asks the running update to stop between two reports: a cut transfer ends as a failure
    /// with the device closed. Nothing when no update is in progress.
    void stop();

    /// The only way the step changes (see the class comment).
    void requestStep (int newStep);

    //==============================================================================
    int getStep() const noexcept                        { return step; }
    int getSecondsToFinish() const noexcept             { return secondsToFinish; }

    /// From a start until its final event ("StepUpdateFail" or "StepUpdateFinish") was handled.
    bool isUpdateRunning() const noexcept               { return updateInProgress; }

    /// A search is scheduled, or waits for a version answer.
    bool isSearchPending() const noexcept               { return searchScheduled || searchRunning; }

    const FirmwareImage& getImage() const noexcept      { return image; }
    const DeviceStatus& getDeviceStatus() const noexcept { return deviceStatus; }

    /// Fills `description` with the first device the image names (or the first default device
    /// when the image names none). False when none is connected.
    bool findTargetDevice (HidDeviceDescription& description);

    bool findFirstDevice (HidDeviceDescription& description, juce::uint16 vendorId, juce::uint16 productId,
                          const juce::String& manufacturer, const juce::String& product);

    /// Pairs searched, in this order, when the image names no device.
    static constexpr std::pair<juce::uint16, juce::uint16> defaultDevicePairs[] = { { 0x9527, 0xC157 }, { 0x3703, 0x0001 } };

private:
    void handleUpdateEvent (juce::String name, const void* value, int valueSize) override;
    void handleNamedEvent (const juce::String& name, int seconds);
    void beginTransfer();
    void versionAnswered (int generation, const HidDeviceDescription& device, const juce::String& version);
    void showDeviceStatus (DeviceStatus status);
    void searchEnded();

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

    // After the image and the HID layer they use, so they stop first in any case.
    HID_Write_Thread writeThread { &image };
    BackgroundQueue deviceQueries { "Device queries" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateSession)
};
