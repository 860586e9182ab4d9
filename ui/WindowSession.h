#pragma once

#include "ui/UpdateStep.h"
#include "update/BackgroundQueue.h"
#include "update/DeviceSearch.h"
#include "update/FirmwareImage.h"
#include "update/UnitUpdate.h"

#include <juce_events/juce_events.h>

#include <memory>

/**
    The update as the window shows it: the chosen image, the search for its device, one unit
    update at a time, and the step on screen. This is where the engine's typed events become
    the window's steps: nothing else decides a step.

    The step changes only by requestStep: after `finished` nothing is shown again (a request
    for readyToUpdate is ignored, others are stored silently); after `failed` requests for
    selectFile and waitingForDevice are ignored, so a result stays until something new happens.
    While the check after an update waits for the unit (Verification::pending), searches do
    not change the step: `finished` stays until the check's verdict. Nor do they while the
    image is a firmware file that cannot be sent (`fileInvalid` stays).

    Threading: message thread only; listeners are told there.
*/
class WindowSession final : private DeviceSearch::Listener,
                            private UnitUpdate::Listener
{
public:
    /// What the last device search found, as the status line shows it.
    struct DeviceStatus
    {
        enum class Kind
        {
            notSearched,
            none,           ///< no device for the image (or no default device without one)
            waitingForFile, ///< a device, and no complete image yet
            noAccess,       ///< the target device, which this user may not open
            found           ///< the image's device; `version` set when it was asked
        };

        Kind kind = Kind::notSearched;
        HidDeviceDescription device;
        juce::Array<HidDeviceDescription> matches;   ///< every device that fits, by path
        bool versionAsked = false;
        juce::String version;
    };

    /// The check after a successful update of a format 2 image.
    enum class Verification
    {
        none,          ///< no check (format 0, switched off, cancelled, or no update yet)
        pending,       ///< waiting for the unit to come back and answer
        verified,      ///< it reports the image's version
        otherVersion,  ///< it reports another version (getVerificationAnswer)
        notBack        ///< it did not answer within the time-out
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        /// The step to show, after the step rule let it through.
        virtual void stepShown (int step) = 0;
        virtual void deviceStatusChanged (const DeviceStatus&) {}
        /// The image's description changed: a large file's whole read ended (its signature line).
        virtual void imageDescriptionChanged() {}
        /// The newest progress of the running transfer, percent.
        virtual void progressChanged (float percent) { juce::ignoreUnused (percent); }
        virtual void verificationChanged (Verification) {}
    };

    WindowSession();
    ~WindowSession() override;

    void addListener (Listener* l)                      { listeners.addIfNotAlreadyThere (l); }
    void removeListener (Listener* l)                   { listeners.removeFirstMatchingValue (l); }

    //==============================================================================
    /// Opens the file as the firmware image and searches its device, or shows `fileInvalid`.
    /// Ignored (false) while an update runs: the image the thread reads is never replaced.
    /// A file larger than payloadCheckedAtOnce is read whole (its copy, signature and digests)
    /// off the message thread: until then (isImageBeingChecked) its header is shown but its
    /// device not searched and nothing written. A smaller one is read at once (about 300 MB/s
    /// with both digests: some 15 ms at most).
    bool openImage (const juce::String& path);

    static constexpr juce::int64 payloadCheckedAtOnce = 4 * 1024 * 1024;

    /// The image's payload is being hashed; nothing starts until it is done.
    bool isImageBeingChecked() const noexcept            { return imageBeingChecked; }

    /// Reads the image's header again (its description follows the language); never while
    /// an update runs.
    void reloadImageTexts();

    /// Searches the image's device now; nothing while an update runs.
    void search();
    void scheduleSearch();

    /// A device came or went: a search, and a returning unit is looked for at once.
    void devicesChanged();

    /// Starts an update of the target device; false when nothing started (an update runs, the
    /// image is not complete, the device is not connected or closed to this user).
    bool start();

    /// Asks the running update to stop (UnitUpdate::stop).
    void stop();

    void setAccessCheck (std::function<bool (const juce::String&)> check);
    void setVerifyAfterUpdate (bool shouldVerify)        { verifyAfterUpdate = shouldVerify; }
    void setVerificationTimeoutMs (int ms)               { verificationTimeoutMs = ms; }

    /// Ends a pending check without a verdict: the user moved on.
    void cancelVerification();

    void requestStep (int newStep);

    //==============================================================================
    int getStep() const noexcept                         { return step; }

    /// How the last update ended (success before any update).
    UnitUpdate::Cause getLastCause() const noexcept      { return lastOutcome.cause; }
    const UnitUpdate::Outcome& getLastOutcome() const noexcept { return lastOutcome; }

    Verification getVerification() const noexcept        { return verification; }
    const juce::String& getVerificationAnswer() const noexcept { return lastOutcome.versionAfter; }

    /// The device reported a version (format 2 images ask) and the image's is older.
    bool isImageOlderThanDevice() const;

    /// The device reported a version and it is the image's: writing it changes nothing.
    bool isDeviceUpToDate() const;

    int getSecondsToFinish() const noexcept              { return secondsToFinish; }

    /// From a start until the transfer has ended (the check after it does not count).
    bool isUpdateRunning() const noexcept;

    bool isSearchPending() const noexcept                { return deviceSearch.isPending(); }

    const FirmwareImage& getImage() const noexcept       { return image; }
    const DeviceStatus& getDeviceStatus() const noexcept { return deviceStatus; }

    void chooseDevice (const juce::String& path)         { deviceSearch.chooseDevice (path); }
    const juce::String& getChosenDevice() const noexcept { return deviceSearch.getChosenDevice(); }

private:
    void searchEnded (const DeviceSearch::Result&) override;
    void unitPhaseChanged (UnitUpdate&, UnitUpdate::Phase) override;
    void unitProgress (UnitUpdate&, juce::int64 bytesDone, juce::int64 bytesTotal) override;
    void unitFinishing (UnitUpdate&, int secondsLeft) override;
    void unitEnded (UnitUpdate&, const UnitUpdate::Outcome&) override;

    void transferEnded();
    void showAnswerOf (const UnitUpdate::Outcome&);
    void showDeviceStatus (DeviceStatus);
    void searchStep (int newStep);
    void setVerification (Verification);
    void updateAskVersion();
    void imageChecked (int generation, const ImageFileRead::Result& read);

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
    bool verifyAfterUpdate = true;
    int verificationTimeoutMs = 30000;
    std::function<bool (const juce::String&)> accessCheck;
    Verification verification = Verification::none;
    UnitUpdate::Outcome lastOutcome;
    int secondsToFinish = 0;
    DeviceStatus deviceStatus;

    bool imageBeingChecked = false;
    int imageGeneration = 0;

    juce::Array<Listener*> listeners;
    FirmwareImage image;
    DeviceSearch deviceSearch;
    std::unique_ptr<UnitUpdate> unit;   // after the image it reads: destroyed first

    juce::WeakReference<WindowSession>::Master masterReference;
    friend class juce::WeakReference<WindowSession>;
    const juce::WeakReference<WindowSession> self { this };

    BackgroundQueue imageChecks { "Image check" };   // last: its job ends first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowSession)
};
