#include "cli/FlashCommand.h"

#include "kit/util/SignalWatcher.h"
#include "cli/ArrivalWatch.h"
#include "cli/ConnectedDevice.h"
#include "cli/DeviceFlash.h"
#include "cli/FlashAll.h"
#include "cli/FlashOptions.h"
#include "cli/Console.h"
#include "cli/ImageArgument.h"
#include "cli/ProgressWriter.h"
#include "update/UpdateSession.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace
{

/// One run of `flash` on the message loop: finds the device, starts the session's update,
/// shows its progress and turns its end into the exit code.
class FlashRun final : private UpdateSession::Listener,
                       private DeviceFlash::Listener,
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

        if (phase == Phase::findingDevice && watch == nullptr)
            startWaiting();
    }

    void stepShown (int) override {}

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
                end (ExitCode::noDevice, "no device for this image (" + devicesWantedBy (session.getImage()) + ") is connected; "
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
                       + ", not a device this image is for (" + devicesWantedBy (session.getImage()) + "); name the right device, or choose the image made for it.";

        return "'" + options.devicePath + "' is not connected; run 'device-updater-cli list' to see the devices, "
               "or add --wait to wait for it.";
    }

    void refuseSeveral (const juce::Array<HidDeviceDescription>& matches)
    {
        for (auto& match : matches)
            printDevice ("candidate", match);

        end (ExitCode::severalDevices, juce::String (matches.size()) + " connected devices fit this image; name the one to update "
                                       "with --device PATH (each is listed as a candidate), or write them all with --all.");
    }

    void printDevice (const juce::String& event, const HidDeviceDescription& description) const
    {
        DeviceFlash::showDevice (console, options.json, event, description, deviceStatus);
    }

    //==============================================================================
    void startWaiting()
    {
        // A search runs after a change; one that comes during a search makes one more run after it.
        watch = std::make_unique<ArrivalWatch> (session.getImage(), [this]
        {
            if (phase == Phase::findingDevice)
                session.scheduleSearch();
        });

        if (! watch->canReport())
        {
            watch.reset();
            return end (ExitCode::noDevice, "the device is not connected, and neither libusb hot-plug nor udev can report its arrival here; "
                                            "connect it first, then run the command again.");
        }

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
            console.line ("waiting for " + (options.devicePath.isNotEmpty() ? "'" + options.devicePath + "'" : devicesWantedBy (session.getImage()))
                          + (options.waitSeconds > 0 ? " (at most " + juce::String (options.waitSeconds) + " s)" : juce::String())
                          + "; press Ctrl+C to stop");
        }

        // A device that arrived while the watcher was set up sent no notification.
        session.scheduleSearch();
    }

    void stopWaiting()
    {
        stopTimer();
        watch.reset();
    }

    void timerCallback() override
    {
        stopTimer();

        if (phase == Phase::findingDevice)
            end (ExitCode::noDevice, "no device for this image (" + devicesWantedBy (session.getImage()) + ") was connected within "
                                     + juce::String (options.waitSeconds) + " s; connect it in its update mode and run the command again.");
    }

    //==============================================================================
    void begin (const HidDeviceDescription& device)
    {
        stopWaiting();
        devicePath = device.path;
        printDevice ("device", device);

        phase = Phase::writing;
        flash = std::make_unique<DeviceFlash> (session, device, DeviceFlash::Options { options.allowOlder },
                                               static_cast<DeviceFlash::Listener&> (*this));
        flash->start();
    }

    void flashWriting (DeviceFlash& started) override
    {
        progress.start (started.getTotalBytes(), { devicePath, {}, false, false });
    }

    void flashProgress (DeviceFlash&, juce::int64 bytesDone) override
    {
        progress.update (bytesDone);
    }

    void flashFinishing (DeviceFlash&, int secondsLeft) override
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

    void flashVerifying (DeviceFlash&) override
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

    void flashEnded (DeviceFlash& ended) override
    {
        end (ended.getExitCode(), ended.getSentence());
    }

    //==============================================================================
    void signalled (int signalNumber)
    {
        if (phase == Phase::findingDevice)
            return end (ExitCode::interrupted, "stopped before anything was written; no device was changed.");

        if (phase == Phase::ended || flash == nullptr)
            return;

        if (phase == Phase::writing && signalNumber == SIGINT && ! warned)
        {
            warned = true;
            progress.finish();
            console.error ("stopping now leaves the device without working firmware; "
                           "press Ctrl+C again to stop anyway, or wait for the update to finish.");
            return;
        }

        flash->stop();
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
                  .integer ("bytes_done", flash != nullptr ? flash->getBytesDone() : 0)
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
    std::unique_ptr<DeviceFlash> flash;
    std::unique_ptr<ArrivalWatch> watch;
    bool warned = false;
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
    options.all = invocation.has ("--all");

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

    if (options.all && (options.wait || invocation.has ("--device")))
    {
        console.error ("'--all' writes the devices that are connected now, so it takes neither '--device' nor '--wait'; "
                       "use 'device-updater-cli station' to write devices as they arrive.");
        return ExitCode::usageError;
    }

    juce::MessageManager::getInstance();
    UpdateSession session;
    session.setVerifyAfterUpdate (options.verify);
    session.chooseDevice (options.devicePath);   // the search asks the named device for its version

    if (! openImageArgument (invocation.arguments[0], session, console))
        return ExitCode::invalidImage;

    if (options.all)
        return runFlashAll (console, session, options);

    FlashRun run (console, session, options);
    return run.run();
}
