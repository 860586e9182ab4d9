/*
 * Runs one device's update through a UnitUpdate and passes its events on to a listener as events
 * of this flash. start either refuses, when its own copy of the image no longer equals the checked
 * one, or creates the update and starts it. Both ways out, refuse and unitEnded, set ended and the
 * verdict before they call flashEnded, so the listener reads final values. Until start creates the
 * update, and after a refusal, the getters answer with empty text or zero.
 */
#include "cli/DeviceFlash.h"

#include "cli/Console.h"
#include "cli/ConnectedDevice.h"

// A version that comes with asked false is dropped, so versionBefore holds text only for a device
// that was asked. The total is the image's block count times the block size.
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
    // A refused flash counts as started although it has no update, which keeps start from running
    // twice. An update still in its ready phase does not count.
    return ended || (update != nullptr && update->getPhase() != UnitUpdate::Phase::ready);
}

bool DeviceFlash::isFinishing() const noexcept
{
    if (update == nullptr || ended)
        return false;

    const auto phase = update->getPhase();
    // These three phases come after the writing: the unit finishes, comes back and is checked.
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

void DeviceFlash::showDevice (const Console& console, bool json, const juce::String& event, const HidDeviceDescription& description,
                              bool asked, const juce::String& version)
{
    const ConnectedDevice shown { description, description.serial };

    if (json)
    {
        auto record = shown.toRecord (event);

        if (asked)
            record.text ("version", version);

        console.record (record);
    }
    else
    {
        // The event is padded to ten columns, so "device" gets four spaces and "candidate" one,
        // and the lines align. An empty version becomes "(no answer)" only here; the record above
        // keeps it empty.
        console.line (event.paddedRight (' ', 10) + shown.toLine()
                      + (asked ? "  version " + Console::printable (version.isNotEmpty() ? version : "(no answer)") : juce::String()));
    }
}

//==============================================================================
void DeviceFlash::start()
{
    if (hasStarted())
        return;

    auto* image = &reference;

    if (options.ownImage)
    {
        // Side by side, each unit reads a stream of its own, and every one gets the bytes
        // that were checked when the image was opened first.
        copy = std::make_unique<FirmwareImage>();

        // The order matters: completeness and digest are looked at only once the file has opened.
        // Equal digests mean that this copy would send the same bytes as the reference, even if
        // the file was replaced in between.
        if (! copy->open (reference.getPath()) || ! copy->isComplete() || copy->getSentBytesDigest() != reference.getSentBytesDigest())
            return refuse (ExitCode::invalidImage,
                           "the image file changed after it was checked, so " + Console::printable (device.path)
                           + " was not written; leave the file unchanged and run the command again.");

        // From here the update reads the copy, which this object owns; without ownImage it reads
        // the caller's image.
        image = copy.get();
    }

    UnitUpdate::Options unitOptions;
    unitOptions.verify = options.verify;
    unitOptions.allowOlder = options.allowOlder;
    unitOptions.reinstall = options.reinstall;
    unitOptions.versionAsked = versionAsked;
    unitOptions.versionBefore = versionBefore;

    update = std::make_unique<UnitUpdate> (*image, device, unitOptions, static_cast<UnitUpdate::Listener&> (*this));

    // A stop asked before the start ends the update before anything is sent.
    if (stopAsked)
        update->stop();
    else
        update->start();
}

void DeviceFlash::stop()
{
    // Remembered as well as passed on, because before start there is no update to stop; start
    // looks at the flag.
    stopAsked = true;

    if (update != nullptr)
        update->stop();
}

void DeviceFlash::devicesChanged()
{
    if (update != nullptr)
        update->devicesChanged();
}

void DeviceFlash::refuse (ExitCode code, const juce::String& sentence)
{
    // Used before an update exists, so the verdict is put together here from the code, its name
    // and the sentence.
    ended = true;
    verdict = { code, nameOf (code), sentence };
    listener.flashEnded (*this);
}

//==============================================================================
void DeviceFlash::unitPhaseChanged (UnitUpdate&, UnitUpdate::Phase phase)
{
    // Other phases are not passed on here: the finishing time is told by unitFinishing and the end
    // by unitEnded.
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

void DeviceFlash::unitEnded (UnitUpdate& unit, const UnitUpdate::Outcome& outcome)
{
    ended = true;
    // The outcome alone is not enough for the verdict; it is made together with the image this
    // unit was given.
    verdict = Verdict::of (outcome, unit.getImage());
    listener.flashEnded (*this);
}
