#include "cli/FlashCommand.h"

#include "app/SignalWatcher.h"
#include "cli/ConnectedDevice.h"
#include "cli/Console.h"
#include "cli/ImageArgument.h"
#include "cli/ProgressWriter.h"
#include "device/KnownDevices.h"
#include "device/NodeAccess.h"
#include "kit/usb/VekLibUSBManager.h"
#include "update/UpdateSession.h"

#include <juce_events/juce_events.h>

#include <cmath>

namespace
{

struct FlashOptions
{
    juce::String devicePath;   ///< empty: the only match
    bool wait = false;
    int waitSeconds = 0;       ///< 0: forever
    bool verify = true;
    bool allowOlder = false;
    bool json = false;
};

/// One run of `flash` on the message loop: finds the device, starts the session's update,
/// shows its progress and turns its end into the exit code.
class FlashRun final : private UpdateSession::Listener,
                       private juce::VekLibUSBManager::Listener,
                       private juce::AsyncUpdater,
                       private juce::Timer
{
public:
    FlashRun (const Console& out, UpdateSession& updateSession, FlashOptions chosen)
        : console (out),
          session (updateSession),
          options (std::move (chosen)),
          progress (out.output(), ProgressWriter::styleFor (options.json, out.outputIsTerminal())),
          totalBytes (session.getImage().getBlockCount() * FirmwareImage::blockSize)
    {
        session.addListener (this);
    }

    ~FlashRun() override
    {
        stopWaiting();
        cancelPendingUpdate();
        session.removeListener (this);
    }

    ExitCode run()
    {
        const SignalWatcher signals ([this] (int signalNumber) { signalled (signalNumber); });

        // The search that opening the image started may still be asking the device for its version.
        searchAnswered();

        if (phase != Phase::ended)
            juce::MessageManager::getInstance()->runDispatchLoop();

        return exitCode;
    }

private:
    enum class Phase { findingDevice, writing, finishing, verifying, ended };

    //==============================================================================
    /// Looks for the device once the session's search has its answer (a format 2 image's
    /// device is asked for its version first); waits for the device when it is not there.
    void searchAnswered()
    {
        if (session.isSearchPending())
            return;

        lookForDevice();

        if (phase == Phase::findingDevice && ! watching)
            startWaiting();
    }

    void deviceStatusChanged (const UpdateSession::DeviceStatus& status) override
    {
        if (phase != Phase::findingDevice)
            return;

        deviceStatus = status;
        searchAnswered();
    }

    void lookForDevice()
    {
        const auto matches = session.findMatchingDevices();

        if (options.devicePath.isNotEmpty())
        {
            for (auto& match : matches)
                if (match.path == options.devicePath)
                    return begin (match);

            if (! options.wait)
                end (ExitCode::noDevice, noNamedDeviceSentence());

            return;
        }

        if (matches.isEmpty())
        {
            if (! options.wait)
                end (ExitCode::noDevice, "no device for this image (" + wantedDevicesText() + ") is connected; "
                                         "connect it in its update mode, or add --wait to wait for it.");
            return;
        }

        if (matches.size() > 1)
            return refuseSeveral (matches);

        begin (matches.getReference (0));
    }

    juce::String noNamedDeviceSentence() const
    {
        for (auto& device : listConnectedDevices (true))
            if (device.description.path == options.devicePath)
                return "'" + options.devicePath + "' is " + ConnectedDevice::idText (device.description.vendorId, device.description.productId)
                       + ", not a device this image is for (" + wantedDevicesText() + "); name the right device, or choose the image made for it.";

        return "'" + options.devicePath + "' is not connected; run 'device-updater-cli list' to see the devices, "
               "or add --wait to wait for it.";
    }

    /// "1234:abcd VEK Sample Device", or the default pairs for an image that names no device.
    juce::String wantedDevicesText() const
    {
        const auto& header = session.getImage().getHeader();

        if (header.vendorId != 0 && header.productId != 0)
        {
            auto text = ConnectedDevice::idText (header.vendorId, header.productId);

            for (auto& name : { header.manufacturer, header.product })
                if (name.isNotEmpty())
                    text << " " << Console::printable (name);

            return text;
        }

        juce::StringArray pairs;

        for (auto& pair : defaultDevicePairs)
            pairs.add (ConnectedDevice::idText (pair.first, pair.second));

        return pairs.joinIntoString (" or ");
    }

    void refuseSeveral (const juce::Array<HidDeviceDescription>& matches)
    {
        for (auto& match : matches)
            printDevice ("candidate", match);

        end (ExitCode::severalDevices, juce::String (matches.size()) + " connected devices fit this image; name the one to update "
                                       "with --device PATH (each is listed as a candidate).");
    }

    /// The device as `list` shows it (with its serial number when the HID layer gives one).
    void printDevice (const juce::String& event, const HidDeviceDescription& description) const
    {
        const ConnectedDevice device { description, description.serial };

        // The version the device gave in the search, when it was asked (format 2 images).
        const auto versionKnown = deviceStatus.versionAsked && deviceStatus.device.path == description.path;

        if (options.json)
        {
            auto record = device.toRecord (event);

            if (versionKnown)
                record.text ("version", deviceStatus.version);

            console.record (record);
        }
        else
        {
            console.line (event.paddedRight (' ', 10) + device.toLine()
                          + (versionKnown ? "  version " + Console::printable (deviceStatus.version.isNotEmpty() ? deviceStatus.version : "(no answer)")
                                          : juce::String()));
        }
    }

    //==============================================================================
    void startWaiting()
    {
        auto* usb = juce::VekLibUSBManager::getInstance();

        if (! usb->hasHotplugSupport() && ! usb->hasSystemMonitor())
        {
            juce::VekLibUSBManager::deleteInstance();
            return end (ExitCode::noDevice, "the device is not connected, and neither libusb hot-plug nor udev can report its arrival here; "
                                            "connect it first, then run the command again.");
        }

        const auto& header = session.getImage().getHeader();
        usb->addListener (this);

        if (header.vendorId != 0 && header.productId != 0)
            usb->watchDevice (header.vendorId, header.productId);
        else
            for (auto& pair : defaultDevicePairs)
                usb->watchDevice (pair.first, pair.second);

        watching = true;

        if (options.waitSeconds > 0)
            startTimer (options.waitSeconds * 1000);

        if (options.json)
        {
            JsonLine record ("waiting");
            record.text ("device", options.devicePath);

            if (options.waitSeconds > 0)
                record.integer ("timeout_seconds", options.waitSeconds);
            else
                record.unknown ("timeout_seconds");

            console.record (record);
        }
        else
        {
            console.line ("waiting for " + (options.devicePath.isNotEmpty() ? "'" + options.devicePath + "'" : wantedDevicesText())
                          + (options.waitSeconds > 0 ? " (at most " + juce::String (options.waitSeconds) + " s)" : juce::String())
                          + "; press Ctrl+C to stop");
        }

        // A device that arrived while the watcher was set up sent no notification.
        session.scheduleSearch();
    }

    void stopWaiting()
    {
        stopTimer();

        if (! std::exchange (watching, false))
            return;

        // Empties the listener list too; no listener is called once this returns.
        juce::VekLibUSBManager::getInstance()->unwatchAllDevices();
        juce::VekLibUSBManager::deleteInstance();
    }

    /// The watcher's thread: look again on the message thread (notifications fold into one).
    void usbDeviceChanged (int) override    { triggerAsyncUpdate(); }

    /// A search runs after a change; one that comes during a search makes one more run after it.
    void handleAsyncUpdate() override
    {
        if (phase == Phase::findingDevice)
            session.scheduleSearch();
    }

    void timerCallback() override
    {
        stopTimer();

        if (phase == Phase::findingDevice)
            end (ExitCode::noDevice, "no device for this image (" + wantedDevicesText() + ") was connected within "
                                     + juce::String (options.waitSeconds) + " s; connect it in its update mode and run the command again.");
    }

    //==============================================================================
    void begin (const HidDeviceDescription& device)
    {
        stopWaiting();
        devicePath = device.path;
        session.chooseDevice (device.path);
        printDevice ("device", device);

        if (session.isImageOlderThanDevice() && ! options.allowOlder)
            return end (ExitCode::olderImage, "the image's firmware " + Console::printable (session.getImage().getHeader().version)
                                              + " is older than the device's " + Console::printable (deviceStatus.version)
                                              + "; add --allow-older to write it anyway.");

        if (! mayOpenDeviceNode (device.path))
            return end (ExitCode::cannotOpenDevice,
                        "this user may not open " + devicePath + " (" + ConnectedDevice::idText (device.vendorId, device.productId)
                        + "; your groups: " + userGroupNames() + "); install the udev rule with 'sudo cp packaging/linux/70-device-updater.rules "
                          "/etc/udev/rules.d/ && sudo udevadm control --reload && sudo udevadm trigger', then plug the device in again.");

        if (! session.start())
        {
            if (session.getFailure() == UpdateSession::Failure::deviceBusy)
                return end (ExitCode::deviceBusy, "'" + devicePath + "' is being written by another update; "
                                                  "wait until it has finished, then run the command again.");

            return end (ExitCode::noDevice, "'" + devicePath + "' went away before the update could start; "
                                            "connect it in its update mode and run the command again.");
        }

        phase = Phase::writing;
        progress.start (totalBytes, devicePath);
    }

    void progressChanged (float percent) override
    {
        if (phase != Phase::writing)
            return;

        bytesDone = std::llround (static_cast<double> (percent) / 100.0 * static_cast<double> (totalBytes));
        progress.update (bytesDone);
    }

    void stepShown (int step) override
    {
        if (phase != Phase::writing && phase != Phase::finishing)
            return;

        if (step == waitingToFinish)
            showFinishing (session.getSecondsToFinish());
        else if (step == finished && session.getVerification() == UpdateSession::Verification::pending)
            showVerifying();
        else if (step == finished)
            succeeded();
        else if (step == failed)
            failedWith (session.getFailure());
    }

    void showVerifying()
    {
        if (phase == Phase::writing)
            progress.finish();

        if (std::exchange (finishingLineOpen, false))
            console.output() << '\n' << std::flush;

        phase = Phase::verifying;

        if (options.json)
        {
            JsonLine record ("verifying");
            record.text ("device", devicePath).text ("expected_version", session.getImage().getHeader().version);
            console.record (record);
        }
        else
        {
            console.line ("checking that the device reports version " + Console::printable (session.getImage().getHeader().version)
                          + " (at most " + juce::String (UpdateSession::defaultVerificationTimeoutMs / 1000) + " s)");
        }
    }

    void verificationChanged (UpdateSession::Verification result) override
    {
        using Verification = UpdateSession::Verification;

        if (phase != Phase::verifying || result == Verification::pending)
            return;

        const auto expected = Console::printable (session.getImage().getHeader().version);
        const auto answer = Console::printable (session.getVerificationAnswer());

        if (result == Verification::verified)
            end (ExitCode::success, "the firmware was written into '" + devicePath + "' (" + juce::String (totalBytes)
                                    + " bytes) and the device reports version " + answer + ".");
        else if (result == Verification::otherVersion)
            end (ExitCode::notVerified, "the firmware was written, but the device reports version " + answer + " instead of "
                                        + expected + "; check the device, then run the command again.");
        else
            end (ExitCode::notVerified, "the firmware was written, but the device did not report back within "
                                        + juce::String (UpdateSession::defaultVerificationTimeoutMs / 1000)
                                        + " s, so the update is not verified; check the device before you use it.");
    }

    void showFinishing (int secondsLeft)
    {
        const bool first = phase == Phase::writing;

        if (first)
        {
            progress.finish();
            phase = Phase::finishing;
        }

        if (options.json)
        {
            JsonLine record ("finishing");
            record.text ("device", devicePath).integer ("seconds_left", secondsLeft);
            console.record (record);
        }
        else if (console.outputIsTerminal())
        {
            console.output() << "\rthe firmware is written; the device is finishing the update: " << secondsLeft << " s left\x1b[K" << std::flush;
            finishingLineOpen = true;
        }
        else if (first)
        {
            console.line ("the firmware is written; the device is finishing the update (" + juce::String (secondsLeft) + " s)");
        }
    }

    void succeeded()
    {
        // A stop cuts the device's finishing time short: the firmware is written, but the
        // device may still be busy with it.
        if (stopAsked)
            return end (ExitCode::interrupted, "the firmware is written, but the wait for the device to finish the update was cut short; "
                                               "leave the device connected until it has restarted.");

        end (ExitCode::success, "the firmware was written into '" + devicePath + "' (" + juce::String (totalBytes) + " bytes) and the device has finished the update.");
    }

    void failedWith (UpdateSession::Failure failure)
    {
        const auto sent = juce::String (bytesDone) + " of " + juce::String (totalBytes) + " bytes";

        switch (failure)
        {
            case UpdateSession::Failure::cannotOpen:
                return end (ExitCode::cannotOpenDevice, "'" + devicePath + "' was found but could not be opened; nothing was written. "
                                                        "Check that it is still connected and that you may open it (install the program's udev rule).");
            case UpdateSession::Failure::stopped:
                return end (ExitCode::interrupted, "the firmware update was interrupted after " + sent
                                                   + "; the device needs the update again: run the command again.");
            case UpdateSession::Failure::imageChanged:
                return end (ExitCode::writeFailed, "the image file changed while it was written (after " + sent
                                                   + "), so the device did not get the checked firmware; leave the file unchanged "
                                                     "and run the command again.");
            case UpdateSession::Failure::deviceBusy:
            case UpdateSession::Failure::writeFailed:
            case UpdateSession::Failure::none:
                break;
        }

        end (ExitCode::writeFailed, "writing the firmware into '" + devicePath + "' failed after " + sent
                                    + "; the device needs the update again: check its USB connection, then run the command again.");
    }

    //==============================================================================
    void signalled (int signalNumber)
    {
        switch (phase)
        {
            case Phase::findingDevice:
                return end (ExitCode::interrupted, "stopped before anything was written; no device was changed.");

            case Phase::writing:
                if (signalNumber == SIGINT && ! warned)
                {
                    warned = true;
                    progress.finish();
                    console.error ("stopping now leaves the device without working firmware; "
                                   "press Ctrl+C again to stop anyway, or wait for the update to finish.");
                    return;
                }

                break;

            case Phase::finishing:
                break;

            case Phase::verifying:
                return end (ExitCode::interrupted, "the firmware is written; the check of the device's version was stopped "
                                                   "before the device answered.");

            case Phase::ended:
                return;
        }

        stopAsked = true;
        session.stop();
    }

    /// Prints the verdict (the sentence on stdout for a success, on stderr otherwise; a
    /// "result" record with --json) and leaves the message loop.
    void end (ExitCode code, const juce::String& sentence)
    {
        if (phase == Phase::ended)
            return;

        if (phase == Phase::writing)
            progress.finish();

        if (std::exchange (finishingLineOpen, false))
            console.output() << '\n' << std::flush;

        phase = Phase::ended;
        exitCode = code;
        stopWaiting();

        if (options.json)
        {
            JsonLine record ("result");
            record.text ("device", devicePath)
                  .text ("result", nameOf (code))
                  .integer ("exit_code", toInt (code))
                  .integer ("bytes_done", bytesDone)
                  .integer ("bytes_total", totalBytes)
                  .text ("message", sentence);
            console.record (record);
        }

        if (code == ExitCode::success)
        {
            if (! options.json)
                console.line (sentence);
        }
        else
        {
            console.error (sentence);
        }

        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    const Console& console;
    UpdateSession& session;
    const FlashOptions options;
    ProgressWriter progress;
    const juce::int64 totalBytes;

    Phase phase = Phase::findingDevice;
    UpdateSession::DeviceStatus deviceStatus;
    ExitCode exitCode = ExitCode::success;
    juce::String devicePath;
    juce::int64 bytesDone = 0;
    bool watching = false;
    bool warned = false;
    bool stopAsked = false;
    bool finishingLineOpen = false;
};

/// The seconds of "--wait=SECONDS": 0 for "--wait" alone, -1 for anything but a whole number 1..604800.
int waitSecondsOf (const juce::String& value)
{
    if (value.isEmpty())
        return 0;

    if (! value.containsOnly ("0123456789") || value.length() > 6)
        return -1;

    const auto seconds = value.getIntValue();
    return seconds >= 1 && seconds <= 7 * 24 * 3600 ? seconds : -1;
}

} // namespace

ExitCode runFlashCommand (const Invocation& invocation, const Console& console)
{
    FlashOptions options;
    options.devicePath = invocation.valueOf ("--device", {});
    options.wait = invocation.has ("--wait");
    options.waitSeconds = waitSecondsOf (invocation.valueOf ("--wait", {}));
    options.json = invocation.has ("--json");
    options.verify = ! invocation.has ("--no-verify");
    options.allowOlder = invocation.has ("--allow-older");

    if (options.waitSeconds < 0)
    {
        console.error ("'--wait' takes the seconds to wait as a whole number from 1 to 604800 (--wait=60), or nothing to wait "
                       "until the device comes.");
        return ExitCode::usageError;
    }

    if (invocation.has ("--device") && options.devicePath.isEmpty())
    {
        console.error ("'--device' needs the path of a device; run 'device-updater-cli list' to see them.");
        return ExitCode::usageError;
    }

    juce::MessageManager::getInstance();
    const auto argument = invocation.arguments[0];
    const auto file = imageFileOf (argument);
    UpdateSession session;
    session.setVerifyAfterUpdate (options.verify);
    session.chooseDevice (options.devicePath);   // the search asks the named device for its version
    session.openImage (file.getFullPathName());

    if (! session.getImage().isValid())
    {
        console.error (whyNotAnImage (argument, file));
        return ExitCode::invalidImage;
    }

    if (! session.getImage().isComplete())
    {
        console.error (whyIncomplete (argument, session.getImage()));
        return ExitCode::invalidImage;
    }

    FlashRun run (console, session, options);
    return run.run();
}
