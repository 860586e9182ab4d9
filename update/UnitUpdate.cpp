/*
 * Takes one unit through an update: the checks before writing, the transfer on a write thread,
 * and, if asked for, the check that the unit came back with the image's version. start() either
 * ends with a refusal or starts the thread, whose events reach writeEvent() and move the phase on.
 * After the transfer, a timer and devicesChanged() both lead to lookForUnit(), until the unit
 * answers with a version or the deadline passes. Every ending goes through end(), which acts only
 * once.
 */
#include "update/UnitUpdate.h"

#include "device/NodeAccess.h"
#include "update/FirmwareVersion.h"
#include "update/UnitIdentity.h"

namespace
{

// How often the unit is looked for after the transfer, beside the looks that devicesChanged() sets
// off.
constexpr int lookIntervalMs = 1000;

/// The write thread has only its claim on the device to give up once it has told the finish.
constexpr int writerLetGoWaitMs = 2000;

double secondsNow()
{
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

} // namespace

UnitUpdate::UnitUpdate (FirmwareImage& imageToWrite, const HidDeviceDescription& unit, Options chosen, Listener& updateListener)
    : image (imageToWrite), options (std::move (chosen)), listener (updateListener)
{
    outcome.unit = unit;
    outcome.writtenPath = unit.path;
    outcome.versionBefore = options.versionAsked ? options.versionBefore : juce::String();
    outcome.bytesTotal = image.getBlockCount() * FirmwareImage::blockSize;
    search.setImage (&image);
}

UnitUpdate::~UnitUpdate()
{
    // Cuts off what could still call in before the members go: the timer first, then the weak
    // references held by version requests. The last wait has no time limit, so the write thread is
    // not running when its object is destroyed.
    stopTimer();
    masterReference.clear();
    writeThread.requestStop();
    writeThread.waitForThreadToExit (-1);
}

double UnitUpdate::getSeconds() const
{
    // Zero means not started; end() relies on the same convention.
    if (startedAt == 0)
        return 0;

    return (phase == Phase::ended ? endedAt : secondsNow()) - startedAt;
}

//==============================================================================
void UnitUpdate::start()
{
    if (phase != Phase::ready)
        return;

    // Set before the checks, so that a refusal also has a start and an end time.
    startedAt = secondsNow();

    if (! image.isSignatureAccepted())
        return end (Cause::signatureRefused);

    // What this update writes is what was checked, whatever the image object holds later.
    checked = image.getChecked();

    if (checked == nullptr)
        return end (Cause::imageChanged);

    const auto& expected = image.getHeader().version;
    const auto& before = outcome.versionBefore;

    if (options.versionAsked && ! options.reinstall && FirmwareVersion::isSame (expected, before))
        return end (Cause::upToDate);

    if (options.versionAsked && ! options.allowOlder && FirmwareVersion::isOlder (expected, before))
        return end (Cause::olderImage);

    // Asked before the thread starts, so that missing access ends as noAccess and not as a failed
    // opening. The caller's own test takes the place of mayOpenDeviceNode when one is given.
    const auto& mayOpen = options.mayOpen ? options.mayOpen : mayOpenDeviceNode;

    if (! mayOpen (outcome.unit.path))
        return end (Cause::noAccess);

    // The listener hears of `starting` when the thread has claimed the device and begun.
    phase = Phase::starting;
    writeThread.setDevicePath (outcome.unit.path);

    if (! writeThread.startUpdate (checked))
        end (Cause::cannotOpen);
}

void UnitUpdate::stop()
{
    // Remembered because the transfer may still report that it finished; transferFinished() then
    // ends with stoppedFinishing and does not look for the unit.
    stopAsked = true;

    switch (phase)
    {
        case Phase::ready:
            return end (Cause::stoppedBeforeWriting);

        case Phase::starting:
        case Phase::writing:
        case Phase::finishing:
            // Only asks: the phase stays as it is until the thread's own event reports the
            // outcome. The phases below have no transfer running, so they end at once.
            writeThread.requestStop();
            return;

        case Phase::waitingForUnit:
        case Phase::verifying:
            return end (Cause::stoppedVerifying);

        case Phase::ended:
            return;
    }
}

void UnitUpdate::devicesChanged()
{
    if (phase == Phase::waitingForUnit)
        lookForUnit();
}

//==============================================================================
void UnitUpdate::writeEvent (const WriteEvent& event)
{
    // Events may still arrive after the end, and must not change an outcome already told.
    if (phase == Phase::ended)
        return;

    // Taken from every event before the switch, since transferFailed() reads it to tell a stop
    // before writing from one during it.
    outcome.bytesDone = event.blocksDone * FirmwareImage::blockSize;

    // Progress is merged on its way: the newest count comes with any event.
    if (event.kind != WriteEvent::Kind::started && event.kind != WriteEvent::Kind::deviceOpen)
        tellProgress();

    switch (event.kind)
    {
        case WriteEvent::Kind::started:
            return listener.unitPhaseChanged (*this, Phase::starting);

        case WriteEvent::Kind::deviceOpen:
            setPhase (Phase::writing);
            return tellProgress();

        case WriteEvent::Kind::progress:
            return;

        case WriteEvent::Kind::finishing:
            secondsToFinish = event.secondsLeft;
            setPhase (Phase::finishing);
            listener.unitFinishing (*this, event.secondsLeft);
            return;

        case WriteEvent::Kind::finished:
            return transferFinished();

        case WriteEvent::Kind::failed:
            return transferFailed (event.cause);
    }
}

void UnitUpdate::tellProgress()
{
    // The same count may come with several events; the listener hears it once.
    if (phase != Phase::writing || outcome.bytesDone == bytesTold)
        return;

    bytesTold = outcome.bytesDone;
    listener.unitProgress (*this, outcome.bytesDone, outcome.bytesTotal);
}

void UnitUpdate::transferFailed (HID_Write_Thread::FailCause cause)
{
    using Fail = HID_Write_Thread::FailCause;

    switch (cause)
    {
        case Fail::cannotOpen:      return end (Cause::cannotOpen);
        case Fail::imageChanged:    return end (Cause::imageChanged);
        case Fail::deviceBusy:      return end (Cause::deviceBusy);
        case Fail::lockUnavailable:
            outcome.lockProblem = writeThread.getLockProblem();
            return end (Cause::lockUnavailable);
        // No bytes done is not enough for stoppedBeforeWriting: once the device was open the phase
        // is writing, and a stop there ends as stopped even at 0 bytes.
        case Fail::stopped:         return end (outcome.bytesDone == 0 && phase != Phase::writing ? Cause::stoppedBeforeWriting : Cause::stopped);
        case Fail::deviceStalled:   return end (Cause::deviceStalled);
        case Fail::otherReportLength:
            outcome.reportLength = writeThread.getReportLength();
            return end (Cause::otherReportLength);
        case Fail::writeFailed:     break;
    }

    end (Cause::writeFailed);
}

void UnitUpdate::transferFinished()
{
    // A stop during the finishing time cut it short: the device may still be busy with the
    // firmware, so it is not asked anything.
    if (stopAsked)
        return end (Cause::stoppedFinishing);

    // For a format version below 2 the transfer alone counts as success, even when verifying was
    // asked for.
    if (! options.verify || checked->getHeader().formatVersion < 2)
        return end (Cause::success);

    // The finish is told while the write thread still holds the device: a version request
    // before it lets go would not be sent, and the first look would be lost.
    writeThread.waitForThreadToExit (writerLetGoWaitMs);

    // The counter is 32-bit and wraps, so the deadline may be a smaller number than the present
    // time. From 0xFFFFFF00, a timeout of 1000 gives 0x2E8; subtracting and reading the result as
    // signed still gives 1000 ms left. A negative timeout counts as 0.
    deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, options.verificationTimeoutMs);
    setPhase (Phase::waitingForUnit);
    startTimer (lookIntervalMs);
    lookForUnit();
}

void UnitUpdate::lookForUnit()
{
    // Only one version request is out at a time. The verifying phase is let in too, because a unit
    // that gave no version is asked again without going back to waitingForUnit.
    if (queryOut || (phase != Phase::waitingForUnit && phase != Phase::verifying))
        return;

    if ((int) (deadline - juce::Time::getMillisecondCounter()) <= 0)
        return end (Cause::notBack);

    const auto fitting = search.findFitting();
    const auto index = UnitIdentity::findSameUnit (outcome.unit, fitting);

    // Not there yet, or not to be told from others: the next look tries again until the deadline.
    if (index < 0)
        return;

    const auto found = fitting.getReference (index);
    queryOut = true;

    if (phase == Phase::waitingForUnit)
        setPhase (Phase::verifying);

    // The answer may come after this object is gone, so the callback holds a weak reference and
    // does nothing when that is null.
    search.askVersionOf (found, [weak = self, found] (const juce::String& version)
    {
        if (auto* update = weak.get())
            update->versionAnswered (found, version);
    });
}

void UnitUpdate::versionAnswered (const HidDeviceDescription& found, const juce::String& version)
{
    queryOut = false;

    // A stop may have ended the update while the request was out; its answer is then dropped.
    if (phase != Phase::verifying)
        return;

    // A unit that is back but does not answer yet may answer at the next look.
    if (version.isEmpty())
    {
        // lookForUnit() does not check the deadline while a request is out, so it is checked here
        // as well.
        if ((int) (deadline - juce::Time::getMillisecondCounter()) <= 0)
            end (Cause::notBack);

        return;
    }

    // Replaced only once the unit has answered: until then each look compares with the unit as it
    // was before the update. writtenPath keeps the node that was written to.
    outcome.unit = found;
    outcome.versionAfter = version;
    outcome.verified = FirmwareVersion::isSame (checked->getHeader().version, version);
    end (outcome.verified ? Cause::success : Cause::otherVersion);
}

void UnitUpdate::timerCallback()
{
    lookForUnit();
}

//==============================================================================
void UnitUpdate::setPhase (Phase newPhase)
{
    if (phase == newPhase)
        return;

    phase = newPhase;
    listener.unitPhaseChanged (*this, phase);
}

void UnitUpdate::end (Cause cause)
{
    if (phase == Phase::ended)
        return;

    // Tells that the unit may be present but could not be recognised: its serial is shared and it
    // has no known port, which leaves only the node path to go by.
    outcome.indistinct = cause == Cause::notBack && outcome.unit.serialShared && outcome.unit.port.isEmpty();

    stopTimer();
    phase = Phase::ended;
    outcome.cause = cause;
    endedAt = secondsNow();

    // A stop before start() gives equal times, so getSeconds() returns 0.
    if (startedAt == 0)
        startedAt = endedAt;

    // Told last, when phase, cause and times are final, so the listener can read them from within
    // the call.
    listener.unitEnded (*this, outcome);
}
