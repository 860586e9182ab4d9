#pragma once

#include "station/ExitCode.h"
#include "station/Verdict.h"
#include "update/UnitUpdate.h"

#include <memory>

/// One unit's update as the console's commands (flash, flash --all, station) and the station
/// window run it: the engine's UnitUpdate, with the image it writes, and its Verdict (exit
/// code and result name). Writes nothing itself: the listener shows what it is told, and a
/// front end words the outcome (getOutcome). Message thread only.
class DeviceFlash final : private UnitUpdate::Listener
{
public:
    struct Options
    {
        bool verify = true;        ///< check the unit's version after the update
        bool allowOlder = false;   ///< write an image older than the unit's firmware
        bool reinstall = false;    ///< write a unit that already reports the image's version
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void flashWriting (DeviceFlash&)                             {}
        virtual void flashProgress (DeviceFlash&, juce::int64 bytesDone)     { juce::ignoreUnused (bytesDone); }
        /// Every second of the device's finishing time, the first one included.
        virtual void flashFinishing (DeviceFlash&, int secondsLeft)          { juce::ignoreUnused (secondsLeft); }
        virtual void flashVerifying (DeviceFlash&)                           {}
        /// getVerdict holds the verdict. The flash must not be destroyed during this call.
        virtual void flashEnded (DeviceFlash&) = 0;
    };

    /// `image` (writable) and `listener` must outlive this object; every unit of a run writes
    /// the image's one checked copy (FirmwareImage::getChecked). `version` is the unit's answer
    /// to the search when `versionAsked`.
    DeviceFlash (FirmwareImage& image, const HidDeviceDescription& device, bool versionAsked,
                 const juce::String& version, Options, Listener& listener);
    ~DeviceFlash() override;

    /// Starts the update; a refusal ends the flash at once (flashEnded before this returns).
    void start();

    /// Ends the flash as soon as it can (UnitUpdate::stop).
    void stop();

    /// A device came or went: a returning unit is looked for at once.
    void devicesChanged();

    bool hasStarted() const noexcept;
    bool hasEnded() const noexcept                              { return ended; }

    /// The transfer runs: the unit has no working firmware until it ends.
    bool isTransferring() const noexcept                        { return update != nullptr && update->isTransferring(); }

    /// The firmware is written; the unit finishes the update or is checked afterwards.
    bool isFinishing() const noexcept;

    const Verdict& getVerdict() const noexcept                  { return verdict; }
    ExitCode getExitCode() const noexcept                       { return verdict.code; }
    /// How the update ended; valid once it has ended.
    const UnitUpdate::Outcome& getOutcome() const noexcept      { return ending; }

    /// The unit as found before the update, and where it was last found (after a restart).
    const HidDeviceDescription& getDevice() const noexcept      { return device; }
    const juce::String& getPath() const noexcept                { return device.path; }
    const FirmwareImage& getImage() const noexcept              { return reference; }

    const juce::String& getVersionBefore() const noexcept       { return versionBefore; }
    juce::String getVersionAfter() const;
    juce::int64 getBytesDone() const noexcept;
    juce::int64 getTotalBytes() const noexcept                  { return totalBytes; }
    double getSeconds() const;

private:
    void unitPhaseChanged (UnitUpdate&, UnitUpdate::Phase) override;
    void unitProgress (UnitUpdate&, juce::int64 bytesDone, juce::int64 bytesTotal) override;
    void unitFinishing (UnitUpdate&, int secondsLeft) override;
    void unitEnded (UnitUpdate&, const UnitUpdate::Outcome&) override;

    FirmwareImage& reference;
    const HidDeviceDescription device;
    const bool versionAsked;
    const juce::String versionBefore;
    const Options options;
    Listener& listener;
    const juce::int64 totalBytes;

    bool ended = false;
    bool stopAsked = false;
    Verdict verdict;
    UnitUpdate::Outcome ending;

    std::unique_ptr<UnitUpdate> update;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceFlash)
};
