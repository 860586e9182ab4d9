/*
 * Runs one UnitUpdate for a unit and translates its callbacks into calls on the flash's own
 * listener. The update is created in start(), so before that the getters answer with empty or zero
 * values and devicesChanged() does nothing. From then on control comes back through the private
 * unit... overrides, and the last of them stores the result.
 */
#include "station/DeviceFlash.h"


// A version passed without `asked` is dropped, so an empty versionBefore means either not asked or
// no answer; versionAsked tells the two apart.
DeviceFlash::DeviceFlash (FirmwareImage& image, const HidDeviceDescription& target, bool asked,
                          const juce::String& version, Options chosen, Listener& flashListener)
    : reference (image),
      device (target),
      versionAsked (asked),
      versionBefore (asked ? version : juce::String()),
      options (chosen),
      listener (flashListener),
      totalBytes (image.getBlockCount() * FirmwareImage::blockSize)
{
}

DeviceFlash::~DeviceFlash() = default;

bool DeviceFlash::hasStarted() const noexcept
{
    return ended || (update != nullptr && update->getPhase() != UnitUpdate::Phase::ready);
}

bool DeviceFlash::isFinishing() const noexcept
{
    if (update == nullptr || ended)
        return false;

    const auto phase = update->getPhase();
    return phase == UnitUpdate::Phase::finishing || phase == UnitUpdate::Phase::waitingForUnit || phase == UnitUpdate::Phase::verifying;
}

juce::String DeviceFlash::getVersionAfter() const
{
    return update != nullptr ? update->getOutcome().versionAfter : juce::String();
}

juce::int64 DeviceFlash::getBytesDone() const noexcept
{
    return update != nullptr ? update->getOutcome().bytesDone : 0;
}

double DeviceFlash::getSeconds() const
{
    return update != nullptr ? update->getSeconds() : 0.0;
}


//==============================================================================
void DeviceFlash::start()
{
    if (hasStarted())
        return;

    UnitUpdate::Options unitOptions;
    unitOptions.verify = options.verify;
    unitOptions.allowOlder = options.allowOlder;
    unitOptions.reinstall = options.reinstall;
    unitOptions.versionAsked = versionAsked;
    unitOptions.versionBefore = versionBefore;

    // The listener base is private, so the conversion has to be made here, where it is accessible;
    // make_unique could not make it.
    update = std::make_unique<UnitUpdate> (reference, device, unitOptions, static_cast<UnitUpdate::Listener&> (*this));

    // A stop asked before the start ends the update before anything is sent.
    if (stopAsked)
        update->stop();
    else
        update->start();
}

void DeviceFlash::stop()
{
    // Remembered even when there is no update yet, because start() reads it.
    stopAsked = true;

    if (update != nullptr)
        update->stop();
}

void DeviceFlash::devicesChanged()
{
    if (update != nullptr)
        update->devicesChanged();
}

//==============================================================================
void DeviceFlash::unitPhaseChanged (UnitUpdate&, UnitUpdate::Phase phase)
{
    // The finishing phase is not passed on here, since its seconds arrive through unitFinishing.
    if (phase == UnitUpdate::Phase::writing)
        listener.flashWriting (*this);
    else if (phase == UnitUpdate::Phase::waitingForUnit)
        listener.flashVerifying (*this);
}

void DeviceFlash::unitProgress (UnitUpdate&, juce::int64 bytesDone, juce::int64)
{
    listener.flashProgress (*this, bytesDone);
}

void DeviceFlash::unitFinishing (UnitUpdate&, int secondsLeft)
{
    listener.flashFinishing (*this, secondsLeft);
}

void DeviceFlash::unitEnded (UnitUpdate&, const UnitUpdate::Outcome& outcome)
{
    // Everything is stored before the listener is called, so flashEnded can already read
    // hasEnded(), getOutcome() and getVerdict().
    ended = true;
    ending = outcome;
    verdict = Verdict::of (outcome);
    listener.flashEnded (*this);
}
