#include "cli/StationCommand.h"

#include "cli/StopPolicy.h"
#include "cli/ArrivalWatch.h"
#include "cli/Console.h"
#include "cli/DeviceFlash.h"
#include "cli/ImageArgument.h"
#include "cli/SideBySideOutput.h"
#include "cli/StationLog.h"
#include "update/DeviceSearch.h"
#include "update/UnitIdentity.h"

#include <juce_events/juce_events.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace
{

struct StationOptions
{
    bool verify = true;
    bool allowOlder = false;
    bool reinstall = false;
    bool json = false;
};

/// One unit at the station: asked for its version, then updated.
struct Unit
{
    HidDeviceDescription device;
    juce::String version;
    std::unique_ptr<DeviceFlash> flash;   // null while the version is asked
};

/**
    The station keeps units apart by what stays with a unit (UnitIdentity::keyOf: its USB port,
    else its serial, else its node), so that a unit that restarts at another node after its own
    update is the same unit and is never written twice, and a unit that takes another's old
    node is another unit.
*/
class Station final : private DeviceFlash::Listener,
                      private juce::Timer
{
public:
    Station (const Console& out, FirmwareImage& imageToWrite, StationOptions chosen, std::optional<StationLog> stationLog)
        : console (out), image (imageToWrite), options (chosen), log (std::move (stationLog)),
          output (out, chosen.json, false)
    {
        search.setImage (&image);
    }

    ~Station() override
    {
        stopTimer();
        watch.reset();
    }

    ExitCode run()
    {
        StopPolicy stops ({ [this] (int) { warnOfStop(); }, [this] { stopNow(); }, [this] { endWhenDone(); } });
        policy = &stops;
        watch = std::make_unique<ArrivalWatch> (image, [this] { look(); });
        startTimer (ArrivalWatch::lookAgainMs);

        if (! options.json)
            console.line ("station   writing " + Console::printable (image.getHeader().version.isNotEmpty() ? image.getHeader().version : "the image")
                          + " into each device " + devicesWantedBy (image) + " that arrives; a device is written again only after "
                          "it was unplugged. Press Ctrl+C to stop.");

        look();

        if (! stopping || ! units.empty())
            juce::MessageManager::getInstance()->runDispatchLoop();

        stops.stoppedCleanly();
        policy = nullptr;
        return exitCode;
    }

private:
    //==============================================================================
    void timerCallback() override
    {
        retired.clear();
        look();
    }

    /// Starts every unit that fits and is neither being updated nor done since it arrived;
    /// forgets the units that were unplugged.
    void look()
    {
        if (stopping)
            return;

        const auto matches = search.findFitting();
        std::set<juce::String> present;

        for (auto& match : matches)
            present.insert (UnitIdentity::keyOf (match));

        for (auto done = written.begin(); done != written.end();)
        {
            if (present.count (done->first) != 0)
            {
                ++done;
                continue;
            }

            unplugged (done->second);
            done = written.erase (done);
        }

        dropUnstarted (&present);

        for (auto& unit : units)
            if (unit.second->flash != nullptr)
                unit.second->flash->devicesChanged();

        for (auto& match : matches)
        {
            const auto key = UnitIdentity::keyOf (match);

            if (units.count (key) == 0 && written.count (key) == 0)
                arrived (key, match);
        }
    }

    void unplugged (const HidDeviceDescription& device)
    {
        if (options.json)
        {
            JsonLine record ("unplugged");
            record.text ("device", device.path).text ("serial", device.serial).text ("port", device.port);
            return console.record (record);
        }

        console.line (juce::String ("unplugged").paddedRight (' ', 14) + Console::printable (device.path)
                      + "  port " + Console::printable (device.port.isNotEmpty() ? device.port : "-") + "  serial "
                      + Console::printable (device.serial.isNotEmpty() ? device.serial : "-") + "  (written again when it returns)");
    }

    void arrived (const juce::String& key, const HidDeviceDescription& device)
    {
        auto& unit = *units.emplace (key, std::make_unique<Unit>()).first->second;
        unit.device = device;

        if (! image.hasFormatVersion (2))
            return begin (unit);

        search.askVersionOf (device, [this, key] (const juce::String& version)
        {
            const auto asked = units.find (key);

            if (asked == units.end() || asked->second->flash != nullptr || stopping)
                return;

            asked->second->version = version;
            begin (*asked->second);
        });
    }

    void begin (Unit& unit)
    {
        const bool asked = image.hasFormatVersion (2);
        unit.flash = std::make_unique<DeviceFlash> (image, unit.device, asked, unit.version,
                                                    DeviceFlash::Options { options.verify, options.allowOlder, options.reinstall, true },
                                                    static_cast<DeviceFlash::Listener&> (*this));

        if (options.json)
            output.device (*unit.flash, asked, unit.version);

        unit.flash->start();
        showStopState();
    }

    /// Tells the stop policy what runs: a transfer, else a unit finishing or being checked.
    void showStopState()
    {
        if (policy == nullptr)
            return;

        int writing = 0, finishing = 0;

        for (auto& [key, unit] : units)
        {
            if (unit->flash != nullptr)
            {
                writing += unit->flash->isTransferring() ? 1 : 0;
                finishing += unit->flash->isFinishing() ? 1 : 0;
            }
        }

        policy->setUnits (writing, finishing);
    }

    //==============================================================================
    void flashWriting (DeviceFlash& flash) override
    {
        if (! options.json)
        {
            const auto unit = units.find (UnitIdentity::keyOf (flash.getDevice()));
            DeviceFlash::showDevice (console, false, juce::String ("writing").paddedRight (' ', 14), flash.getDevice(),
                                     image.hasFormatVersion (2), unit != units.end() ? unit->second->version : juce::String());
        }

        output.writing (flash);
        showStopState();
    }

    void flashProgress (DeviceFlash& flash, juce::int64 bytesDone) override  { output.progress (flash, bytesDone); }

    void flashFinishing (DeviceFlash& flash, int secondsLeft) override
    {
        if (options.json)
            output.finishing (flash, secondsLeft);

        showStopState();
    }

    void flashVerifying (DeviceFlash& flash) override
    {
        if (options.json)
            output.verifying (flash, image.getHeader().version);

        showStopState();
    }

    void flashEnded (DeviceFlash& flash) override
    {
        const auto key = UnitIdentity::keyOf (flash.getDevice());
        const auto& verdict = flash.getVerdict();
        const DeviceResult result { flash.getPath(), flash.getDevice().serial, flash.getVersionBefore(), flash.getVersionAfter(),
                                    verdict.code, flash.getSeconds(), flash.getDevice().port, verdict.name,
                                    image.getSignature().keyId };
        report (flash, result);
        worst = worseOf (worst, result.result);
        written[key] = flash.getDevice();

        // The flash is still telling its listener: it is destroyed at the next tick of the timer.
        const auto unit = units.find (key);

        if (unit != units.end())
        {
            retired.push_back (std::move (unit->second));
            units.erase (unit);
        }

        showStopState();

        if (stopping && units.empty())
            finish();
    }

    void report (const DeviceFlash& flash, const DeviceResult& result)
    {
        if (options.json)
        {
            output.ended (flash);
        }
        else
        {
            auto line = result.resultName().paddedRight (' ', 14) + Console::printable (result.path)
                      + "  port " + Console::printable (result.port.isNotEmpty() ? result.port : "-")
                      + "  serial " + Console::printable (result.serial.isNotEmpty() ? result.serial : "-")
                      + "  version " + Console::printable (result.versionBefore.isNotEmpty() ? result.versionBefore : "-")
                      + " -> " + Console::printable (result.versionAfter.isNotEmpty() ? result.versionAfter : "-")
                      + "  " + juce::String (result.seconds, 1) + " s";

            if (result.result != ExitCode::success)
                line << ": " << flash.getSentence();

            console.line (line);
        }

        if (! log.has_value())
            return;

        const auto appended = log->append (result, juce::Time::getCurrentTime());

        if (appended.failed())
            console.error ("the result of '" + Console::printable (result.path) + "' is not in the log: " + appended.getErrorMessage()
                           + "; make room or fix the file's permissions (the results are still printed here).");
    }

    //==============================================================================
    void warnOfStop()
    {
        console.error ((units.size() == 1 ? juce::String ("the station stops once the update in progress has ended")
                                          : "the station stops once the " + juce::String ((int) units.size()) + " updates in progress have ended")
                       + "; press Ctrl+C again to stop now, which leaves the devices being written without working firmware.");
    }

    /// Takes no more units; ends once the updates in progress have ended.
    void endWhenDone()
    {
        stopping = true;
        stopTimer();
        watch.reset();
        dropUnstarted();

        if (units.empty())
            finish();
    }

    /// Ends every update in progress now, then the station.
    void stopNow()
    {
        endWhenDone();
        std::vector<DeviceFlash*> running;

        for (auto& [key, unit] : units)
            running.push_back (unit->flash.get());

        for (auto* flash : running)
            flash->stop();
    }

    /// Lets go of units whose version is still asked: all of them, or with `present`, those
    /// that are no longer there.
    void dropUnstarted (const std::set<juce::String>* present = nullptr)
    {
        for (auto unit = units.begin(); unit != units.end();)
        {
            const bool drop = unit->second->flash == nullptr && (present == nullptr || present->count (unit->first) == 0);
            unit = drop ? units.erase (unit) : std::next (unit);
        }
    }

    void finish()
    {
        exitCode = worst;
        stopTimer();
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    const Console& console;
    FirmwareImage& image;
    const StationOptions options;
    std::optional<StationLog> log;
    SideBySideOutput output;

    DeviceSearch search;
    std::unique_ptr<ArrivalWatch> watch;
    std::map<juce::String, std::unique_ptr<Unit>> units;        ///< by unit key: being asked or updated
    std::vector<std::unique_ptr<Unit>> retired;                 ///< ended units, destroyed at the next look
    std::map<juce::String, HidDeviceDescription> written;       ///< by unit key: done since they arrived
    bool stopping = false;
    ExitCode worst = ExitCode::success;
    ExitCode exitCode = ExitCode::success;
    StopPolicy* policy = nullptr;   // while run() runs
};

} // namespace

ExitCode runStationCommand (const Invocation& invocation, const Console& console)
{
    StationOptions options;
    options.verify = ! invocation.has ("--no-verify");
    options.allowOlder = invocation.has ("--allow-older");
    options.reinstall = invocation.has ("--reinstall");
    options.json = invocation.has ("--json");

    std::optional<StationLog> log;

    if (invocation.has ("--log"))
    {
        log.emplace (imageFileOf (invocation.valueOf ("--log", {})));
        const auto opened = log->open();

        if (opened.failed())
        {
            console.error ("the log cannot be kept: " + opened.getErrorMessage() + "; give --log a file you may write.");
            return ExitCode::usageError;
        }
    }

    juce::MessageManager::getInstance();
    FirmwareImage image;

    if (const auto opened = openImageArgument (invocation, image, console); opened != ExitCode::success)
        return opened;

    Station station (console, image, options, std::move (log));
    return station.run();
}
