#include "cli/FlashAll.h"

#include "kit/util/SignalWatcher.h"
#include "cli/Console.h"
#include "cli/DeviceFlash.h"
#include "cli/FlashOptions.h"
#include "cli/ImageArgument.h"
#include "cli/ProgressWriter.h"
#include "cli/ResultTable.h"
#include "update/UpdateSession.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{

/// One device of the run, with its own session (the first device may use the run's).
struct Unit
{
    std::unique_ptr<UpdateSession> ownSession;
    UpdateSession* session = nullptr;
    HidDeviceDescription device;
    std::unique_ptr<DeviceFlash> flash;   // after the session: destroyed first
    std::unique_ptr<ProgressWriter> progress;
    bool finishingShown = false;
};

class FlashAllRun final : private UpdateSession::Listener,
                          private DeviceFlash::Listener
{
public:
    FlashAllRun (const Console& out, UpdateSession& firstSession, const FlashOptions& chosen)
        : console (out), first (firstSession), options (chosen)
    {
        first.addListener (this);
    }

    ~FlashAllRun() override
    {
        first.removeListener (this);

        for (auto& unit : units)
            unit->session->removeListener (this);
    }

    ExitCode run()
    {
        const SignalWatcher signals ([this] (int signalNumber) { signalled (signalNumber); });

        searchAnswered();

        if (phase != Phase::ended)
            juce::MessageManager::getInstance()->runDispatchLoop();

        return exitCode;
    }

private:
    enum class Phase { searching, askingVersions, writing, ended };

    //==============================================================================
    void stepShown (int) override {}

    void deviceStatusChanged (const UpdateSession::DeviceStatus&) override
    {
        searchAnswered();
    }

    /// Moves on once the run's search, then every device's own search (its version), has its answer.
    void searchAnswered()
    {
        if (phase == Phase::searching && ! first.isSearchPending())
            makeUnits();

        if (phase == Phase::askingVersions
            && std::none_of (units.begin(), units.end(), [] (auto& unit) { return unit->session->isSearchPending(); }))
            startAll();
    }

    void makeUnits()
    {
        auto matches = first.findMatchingDevices();

        if (matches.isEmpty())
            return finish (ExitCode::noDevice, "no device for this image (" + devicesWantedBy (first.getImage()) + ") is connected; "
                                               "connect the devices in their update mode and run the command again.");

        std::sort (matches.begin(), matches.end(), [] (auto& a, auto& b) { return a.path < b.path; });
        phase = Phase::askingVersions;

        for (auto& match : matches)
        {
            auto unit = std::make_unique<Unit>();
            unit->device = match;

            if (match.path == first.getDeviceStatus().device.path)
            {
                unit->session = &first;
            }
            else
            {
                // A session of its own asks this device for its version and writes it from a
                // thread of its own.
                unit->ownSession = std::make_unique<UpdateSession>();
                unit->session = unit->ownSession.get();
                unit->session->setVerifyAfterUpdate (options.verify);
                unit->session->chooseDevice (match.path);
                unit->session->openImage (first.getImage().getPath());

                // Told of the version's answer, which comes later; a search without a question
                // has ended within openImage.
                unit->session->addListener (this);

                // Every device must get the same bytes.
                if (unit->session->getImage().getSentBytesDigest() != first.getImage().getSentBytesDigest())
                    return finish (ExitCode::invalidImage, "the image file changed while the devices were looked up; nothing was written. "
                                                           "Leave the file unchanged and run the command again.");
            }

            units.push_back (std::move (unit));
        }
    }

    void startAll()
    {
        phase = Phase::writing;

        for (auto& unit : units)
        {
            DeviceFlash::showDevice (console, options.json, "device", unit->device, unit->session->getDeviceStatus());
            unit->progress = std::make_unique<ProgressWriter> (console.output(), ProgressWriter::styleFor (options.json, false));
            unit->flash = std::make_unique<DeviceFlash> (*unit->session, unit->device, DeviceFlash::Options { options.allowOlder },
                                                          static_cast<DeviceFlash::Listener&> (*this));
        }

        for (auto& unit : units)
            unit->flash->start();

        finishWhenAllEnded();
    }

    Unit& unitOf (const DeviceFlash& flash)
    {
        for (auto& unit : units)
            if (unit->flash.get() == &flash)
                return *unit;

        jassertfalse;
        return *units.front();
    }

    //==============================================================================
    void flashWriting (DeviceFlash& flash) override
    {
        auto& unit = unitOf (flash);
        unit.progress->start (flash.getTotalBytes(), { flash.getPath(), flash.getDevice().serial, true, true });
    }

    void flashProgress (DeviceFlash& flash, juce::int64 bytesDone) override
    {
        unitOf (flash).progress->update (bytesDone);
    }

    void flashFinishing (DeviceFlash& flash, int secondsLeft) override
    {
        auto& unit = unitOf (flash);

        if (std::exchange (unit.finishingShown, true) && ! options.json)
            return;

        if (options.json)
            console.record (recordOf ("finishing", flash).integer ("seconds_left", secondsLeft));
        else
            console.line (flash.getPath() + "  the firmware is written; the device is finishing the update (" + juce::String (secondsLeft) + " s)");
    }

    void flashVerifying (DeviceFlash& flash) override
    {
        const auto& version = unitOf (flash).session->getImage().getHeader().version;

        if (options.json)
            console.record (recordOf ("verifying", flash).text ("expected_version", version));
        else
            console.line (flash.getPath() + "  checking that the device reports version " + Console::printable (version));
    }

    void flashEnded (DeviceFlash& flash) override
    {
        if (options.json)
        {
            console.record (recordOf ("result", flash).text ("result", nameOf (flash.getExitCode()))
                                                      .integer ("exit_code", toInt (flash.getExitCode()))
                                                      .integer ("bytes_done", flash.getBytesDone())
                                                      .integer ("bytes_total", flash.getTotalBytes())
                                                      .text ("message", flash.getSentence()));
        }
        else if (flash.getExitCode() == ExitCode::success)
        {
            console.line (flash.getPath() + "  " + flash.getSentence());
        }

        if (flash.getExitCode() != ExitCode::success)
            console.error (flash.getSentence());

        finishWhenAllEnded();
    }

    static JsonLine recordOf (const char* event, const DeviceFlash& flash)
    {
        JsonLine record (event);
        record.text ("device", flash.getPath()).text ("serial", flash.getDevice().serial);
        return record;
    }

    void finishWhenAllEnded()
    {
        if (phase != Phase::writing || ! std::all_of (units.begin(), units.end(), [] (auto& unit) { return unit->flash->hasEnded(); }))
            return;

        ResultTable table;
        auto worst = ExitCode::success;

        for (auto& unit : units)
        {
            const auto& flash = *unit->flash;
            table.add ({ flash.getPath(), flash.getDevice().serial, flash.getVersionBefore(), flash.getVersionAfter(),
                         flash.getExitCode(), flash.getSeconds() });
            worst = worseOf (worst, flash.getExitCode());
        }

        if (options.json)
            console.record (table.toRecord (worst));
        else
            table.print (console);

        finish (worst, {});
    }

    //==============================================================================
    void signalled (int signalNumber)
    {
        if (phase != Phase::writing)
            return finish (ExitCode::interrupted, "stopped before anything was written; no device was changed.");

        const auto writing = std::count_if (units.begin(), units.end(), [] (auto& unit)
        {
            return unit->flash->getPhase() == DeviceFlash::Phase::writing;
        });

        if (writing > 0 && signalNumber == SIGINT && ! warned)
        {
            warned = true;
            console.error ("stopping now leaves " + juce::String (writing) + (writing == 1 ? " device" : " devices")
                           + " without working firmware; press Ctrl+C again to stop anyway, or wait for the updates to finish.");
            return;
        }

        for (auto& unit : units)
            unit->flash->stop();
    }

    /// Leaves the message loop with `code`; `sentence`, when given, goes to the error stream.
    void finish (ExitCode code, const juce::String& sentence)
    {
        if (phase == Phase::ended)
            return;

        phase = Phase::ended;
        exitCode = code;

        if (sentence.isNotEmpty())
            console.error (sentence);

        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    const Console& console;
    UpdateSession& first;
    const FlashOptions& options;

    std::vector<std::unique_ptr<Unit>> units;
    Phase phase = Phase::searching;
    ExitCode exitCode = ExitCode::success;
    bool warned = false;
};

} // namespace

ExitCode runFlashAll (const Console& console, UpdateSession& session, const FlashOptions& options)
{
    FlashAllRun run (console, session, options);
    return run.run();
}
