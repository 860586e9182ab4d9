#pragma once

#include "device/HidDevice.h"
#include "update/BackgroundQueue.h"
#include "update/FirmwareImage.h"

#include <juce_events/juce_events.h>

#include <functional>

/**
    Finding the devices an image is for, and asking them for their version: the one search
    that the window and every console command share. It never writes a device.

    The devices that fit are those with the image header's ids (and its manufacturer and
    product texts when it gives them), or, for no image or one that names no device, those of
    the first default pair that has any; one interface per unit (UnitIdentity::unitsAmong),
    always in the order of their paths, so that "the first" is the same from one search to
    the next.

    A search ends with a Result for the target device: the chosen one (chooseDevice), or the
    first that fits. Version requests go to a queue of their own, so a slow device never holds
    up the message thread; the answer of a search that a newer one has replaced is dropped.

    Threading: message thread only; the listener is told there. Owns a HidDevice: the HID
    layer stays up while a search exists.
*/
class DeviceSearch final
{
public:
    struct Result
    {
        enum class Kind
        {
            notSearched,
            none,       ///< nothing fits, or the chosen device is not among what fits
            noAccess,   ///< the target device, which this user may not open (mayOpenDeviceNode)
            found       ///< the target device; `version` set when it was asked
        };

        Kind kind = Kind::notSearched;
        HidDeviceDescription device;
        juce::Array<HidDeviceDescription> matches;   ///< every unit that fits (findFitting), by path
        bool versionAsked = false;
        juce::String version;                         ///< its answer; empty when it gave none
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void searchEnded (const Result&) = 0;
    };

    DeviceSearch();
    ~DeviceSearch();

    /// Not owned; the listener told when a search ends (none: nobody is told).
    void setListener (Listener* l) noexcept              { listener = l; }

    /// The image whose device is searched (not owned; null: the default pairs).
    void setImage (const FirmwareImage* image) noexcept  { searchedImage = image; }

    /// Whether a search asks the target device for its version (an image of format 2 does).
    void setAskVersion (bool shouldAsk) noexcept         { askVersion = shouldAsk; }

    /// The device to search from now on, by its path; empty: the first that fits. A chosen
    /// device that is not connected is never replaced by another: the search then finds none.
    void chooseDevice (const juce::String& path)         { chosenPath = path; }
    const juce::String& getChosenDevice() const noexcept { return chosenPath; }

    /// As chooseDevice, by any property of the device (its port, its serial); empty: none.
    void chooseBy (std::function<bool (const HidDeviceDescription&)> isChosen) { chosenBy = std::move (isChosen); }

    /// Tests only: replaces mayOpenDeviceNode.
    void setAccessCheck (std::function<bool (const juce::String&)> check) { accessCheck = std::move (check); }

    //==============================================================================
    /// Every connected unit that fits the image, in the order of their paths: one interface
    /// per unit, the one that carries the updater's reports (UnitIdentity::unitsAmong).
    juce::Array<HidDeviceDescription> findFitting();

    /// The device a search would take now (the chosen one, or the first that fits), found
    /// afresh; false when it is not connected.
    bool findTarget (HidDeviceDescription& target);

    /// Searches now: the result is told before this returns unless the version is asked.
    /// While paused, a search only notes that one is due; it runs when the pause ends.
    void search();

    /// Holds searches back (an update is writing the device), and lets them run again.
    void setPaused (bool shouldPause);

    /// A search 1 ms later. At most one waits; a request while a version request is out makes
    /// one more run after its answer.
    void scheduleSearch();

    /// A search is scheduled or waits for its version's answer.
    bool isPending() const noexcept                       { return scheduled || running; }

    /// Drops the answer of a search still out (the next search's result is the one told).
    void forget()                                         { ++generation; running = false; }

    const Result& getResult() const noexcept              { return result; }

    /// Asks `device` for its version off the message thread; `answered` runs on the message
    /// thread with the answer (empty: none), unless this search is gone by then.
    void askVersionOf (const HidDeviceDescription& device, std::function<void (const juce::String&)> answered);

private:
    void ended (Result);
    bool targetAmong (const juce::Array<HidDeviceDescription>& matches, HidDeviceDescription& target) const;
    void versionAnswered (int searchGeneration, Result);

    Listener* listener = nullptr;
    const FirmwareImage* searchedImage = nullptr;
    bool askVersion = false;
    juce::String chosenPath;
    std::function<bool (const HidDeviceDescription&)> chosenBy;
    std::function<bool (const juce::String&)> accessCheck;
    Result result;

    bool scheduled = false, running = false, again = false;
    bool paused = false, dueAfterPause = false;
    int generation = 0;

    HidDevice hidDevice;

    juce::WeakReference<DeviceSearch>::Master masterReference;
    friend class juce::WeakReference<DeviceSearch>;
    const juce::WeakReference<DeviceSearch> self { this };

    BackgroundQueue queries { "Device queries" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceSearch)
};
