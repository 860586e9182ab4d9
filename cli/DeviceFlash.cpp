#include "cli/DeviceFlash.h"

#include "cli/Console.h"
#include "cli/ConnectedDevice.h"
#include "device/NodeAccess.h"

#include <cmath>

namespace
{

double secondsNow()
{
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

} // namespace

DeviceFlash::DeviceFlash (UpdateSession& updateSession, const HidDeviceDescription& target, Options chosen, Listener& flashListener)
    : session (updateSession),
      device (target),
      options (chosen),
      listener (flashListener),
      totalBytes (updateSession.getImage().getBlockCount() * FirmwareImage::blockSize)
{
    session.addListener (this);
}

DeviceFlash::~DeviceFlash()
{
    session.removeListener (this);
}

juce::String DeviceFlash::getVersionAfter() const
{
    using Verification = UpdateSession::Verification;
    const auto verification = session.getVerification();
    return verification == Verification::verified || verification == Verification::otherVersion ? session.getVerificationAnswer()
                                                                                                  : juce::String();
}

double DeviceFlash::getSeconds() const
{
    if (startedAt == 0)
        return 0;

    return (phase == Phase::ended ? endedAt : secondsNow()) - startedAt;
}

void DeviceFlash::showDevice (const Console& console, bool json, const juce::String& event, const HidDeviceDescription& description,
                              const UpdateSession::DeviceStatus& status)
{
    const ConnectedDevice device { description, description.serial };
    const auto versionKnown = status.versionAsked && status.device.path == description.path;

    if (json)
    {
        auto record = device.toRecord (event);

        if (versionKnown)
            record.text ("version", status.version);

        console.record (record);
    }
    else
    {
        console.line (event.paddedRight (' ', 10) + device.toLine()
                      + (versionKnown ? "  version " + Console::printable (status.version.isNotEmpty() ? status.version : "(no answer)")
                                      : juce::String()));
    }
}

//==============================================================================
void DeviceFlash::start()
{
    if (phase != Phase::ready)
        return;

    startedAt = secondsNow();
    session.chooseDevice (device.path);

    const auto& status = session.getDeviceStatus();

    if (status.versionAsked && status.device.path == device.path)
        versionBefore = status.version;

    if (session.isImageOlderThanDevice() && ! options.allowOlder)
        return end (ExitCode::olderImage, "the image's firmware " + Console::printable (session.getImage().getHeader().version)
                                          + " is older than the device's " + Console::printable (versionBefore)
                                          + "; add --allow-older to write it anyway.");

    if (! mayOpenDeviceNode (device.path))
        return end (ExitCode::cannotOpenDevice,
                    "this user may not open " + device.path + " (" + ConnectedDevice::idText (device.vendorId, device.productId)
                    + "; your groups: " + userGroupNames() + "); install the udev rule with 'sudo cp packaging/linux/70-device-updater.rules "
                      "/etc/udev/rules.d/ && sudo udevadm control --reload && sudo udevadm trigger', then plug the device in again.");

    if (! session.start())
    {
        if (session.getFailure() == UpdateSession::Failure::deviceBusy)
            return end (ExitCode::deviceBusy, "'" + device.path + "' is being written by another update; "
                                              "wait until it has finished, then run the command again.");

        return end (ExitCode::noDevice, "'" + device.path + "' went away before the update could start; "
                                        "connect it in its update mode and run the command again.");
    }

    phase = Phase::writing;
    listener.flashWriting (*this);
}

void DeviceFlash::stop()
{
    switch (phase)
    {
        case Phase::ready:
            return end (ExitCode::interrupted, "stopped before anything was written; '" + device.path + "' was not changed.");

        case Phase::writing:
        case Phase::finishing:
            stopAsked = true;
            session.stop();
            return;

        case Phase::verifying:
            return end (ExitCode::interrupted, "the firmware is written; the check of the version of '" + device.path
                                               + "' was stopped before the device answered.");

        case Phase::ended:
            return;
    }
}

//==============================================================================
void DeviceFlash::progressChanged (float percent)
{
    if (phase != Phase::writing)
        return;

    bytesDone = std::llround (static_cast<double> (percent) / 100.0 * static_cast<double> (totalBytes));
    listener.flashProgress (*this, bytesDone);
}

void DeviceFlash::stepShown (int step)
{
    if (phase != Phase::writing && phase != Phase::finishing)
        return;

    if (step == waitingToFinish)
        showFinishing();
    else if (step == finished && session.getVerification() == UpdateSession::Verification::pending)
        showVerifying();
    else if (step == finished)
        succeeded();
    else if (step == failed)
        failedWith (session.getFailure());
}

void DeviceFlash::showFinishing()
{
    phase = Phase::finishing;
    listener.flashFinishing (*this, session.getSecondsToFinish());
}

void DeviceFlash::showVerifying()
{
    phase = Phase::verifying;
    listener.flashVerifying (*this);
}

void DeviceFlash::verificationChanged (UpdateSession::Verification result)
{
    using Verification = UpdateSession::Verification;

    if (phase != Phase::verifying || result == Verification::pending)
        return;

    const auto expected = Console::printable (session.getImage().getHeader().version);
    const auto answer = Console::printable (session.getVerificationAnswer());

    if (result == Verification::verified)
        end (ExitCode::success, "the firmware was written into '" + device.path + "' (" + juce::String (totalBytes)
                                + " bytes) and the device reports version " + answer + ".");
    else if (result == Verification::otherVersion)
        end (ExitCode::notVerified, "the firmware was written into '" + device.path + "', but the device reports version " + answer
                                    + " instead of " + expected + "; check the device, then write it again.");
    else
        end (ExitCode::notVerified, "the firmware was written into '" + device.path + "', but the device did not report back within "
                                    + juce::String (UpdateSession::defaultVerificationTimeoutMs / 1000)
                                    + " s, so the update is not verified; check the device before you use it.");
}

void DeviceFlash::succeeded()
{
    // A stop cuts the device's finishing time short: the firmware is written, but the
    // device may still be busy with it.
    if (stopAsked)
        return end (ExitCode::interrupted, "the firmware is written into '" + device.path + "', but the wait for the device to finish "
                                           "the update was cut short; leave the device connected until it has restarted.");

    end (ExitCode::success, "the firmware was written into '" + device.path + "' (" + juce::String (totalBytes)
                            + " bytes) and the device has finished the update.");
}

void DeviceFlash::failedWith (UpdateSession::Failure failure)
{
    const auto sent = juce::String (bytesDone) + " of " + juce::String (totalBytes) + " bytes";

    switch (failure)
    {
        case UpdateSession::Failure::cannotOpen:
            return end (ExitCode::cannotOpenDevice, "'" + device.path + "' was found but could not be opened; nothing was written. "
                                                    "Check that it is still connected and that you may open it (install the program's udev rule).");
        case UpdateSession::Failure::stopped:
            return end (ExitCode::interrupted, "the firmware update of '" + device.path + "' was interrupted after " + sent
                                               + "; the device needs the update again: write it again.");
        case UpdateSession::Failure::imageChanged:
            return end (ExitCode::writeFailed, "the image file changed while it was written into '" + device.path + "' (after " + sent
                                               + "), so the device did not get the checked firmware; leave the file unchanged "
                                                 "and write it again.");
        case UpdateSession::Failure::deviceBusy:
        case UpdateSession::Failure::writeFailed:
        case UpdateSession::Failure::none:
            break;
    }

    end (ExitCode::writeFailed, "writing the firmware into '" + device.path + "' failed after " + sent
                                + "; the device needs the update again: check its USB connection, then write it again.");
}

void DeviceFlash::end (ExitCode code, const juce::String& endSentence)
{
    if (phase == Phase::ended)
        return;

    phase = Phase::ended;
    exitCode = code;
    sentence = endSentence;
    endedAt = secondsNow();

    if (startedAt == 0)
        startedAt = endedAt;

    listener.flashEnded (*this);
}
