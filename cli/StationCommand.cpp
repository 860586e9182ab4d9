#include "cli/StationCommand.h"

#include "cli/StopPolicy.h"
#include "station/ArrivalWatch.h"
#include "cli/ConnectedDevice.h"
#include "cli/Console.h"
#include "cli/ConsoleLanguage.h"
#include "cli/VerdictSentence.h"
#include "station/DeviceFlash.h"
#include "cli/ImageArgument.h"
#include "cli/ImageSignatureOutput.h"
#include "cli/SideBySideOutput.h"
#include "station/StationJournal.h"
#include "station/StationLog.h"
#include "station/StationArrivals.h"
#include "station/StationProfile.h"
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

/// The first column of a plain line (the result, or what happens): wide enough for the
/// longest result name ("cannot_open_device") and two spaces, so the path always stands apart.
constexpr int firstColumnWidth = 20;

juce::String firstColumn (const juce::String& word)
{
    return word.paddedRight (' ', juce::jmax (firstColumnWidth, word.length() + 2));
}

/// A port, serial or version for the terminal, "-" when there is none.
juce::String orDash (const juce::String& text)
{
    return text.isNotEmpty() ? Console::printable (text) : juce::String ("-");
}

struct StationOptions
{
    bool verify = true;
    bool allowOlder = false;
    bool reinstall = false;
    bool json = false;
    std::optional<StationProfile> profile;   ///< slots, only-slots and settle, when the station runs from one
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
          output (out, chosen.json, false),
          arrivals (chosen.profile.has_value() ? chosen.profile->settleSeconds : 0)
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
            console.line ("station   "
                          + ConsoleLanguage::text ("cli.station.writing",
                                                   { { "version", image.getHeader().version.isNotEmpty() ? Console::printable (image.getHeader().version)
                                                                                                         : ConsoleLanguage::text ("cli.station.theImage") },
                                                     { "wanted", devicesWantedBy (image) } }));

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
        const auto seen = arrivals.look (matches, [this] (const juce::String& key) { return inHand (key); },
                                         juce::Time::getMillisecondCounter());

        for (auto& device : seen.left)
            unplugged (device);

        dropUnstarted (&seen.present);

        for (auto& unit : units)
            if (unit.second->flash != nullptr)
                unit.second->flash->devicesChanged();

        // A result that is not in the log yet holds every new unit back.
        if (log.has_value() && ! writeLog())
            return;

        for (auto& [key, device] : seen.arrived)
        {
            if (options.profile.has_value() && ! options.profile->allows (device.port))
                notAllowed (device);
            else
                arrived (key, device);
        }
    }

    /// The unit the station is busy with under `key`, or null.
    const HidDeviceDescription* inHand (const juce::String& key) const
    {
        const auto unit = units.find (key);
        return unit != units.end() ? &unit->second->device : nullptr;
    }

    void unplugged (const HidDeviceDescription& device)
    {
        if (options.json)
        {
            JsonLine record ("unplugged");
            record.text ("device", device.path).text ("serial", device.serial).text ("port", device.port);
            return console.record (record);
        }

        console.line (firstColumn ("unplugged")
                      + ConsoleLanguage::text ("cli.station.unplugged", { { "path", Console::printable (device.path) },
                                                                          { "port", orDash (device.port) },
                                                                          { "serial", orDash (device.serial) } }));
    }

    /// A unit at a port the profile names no slot for, with only-slots: told once per arrival.
    void notAllowed (const HidDeviceDescription& device)
    {
        arrivals.done (device);

        if (options.json)
        {
            JsonLine record ("not_allowed");
            record.text ("device", device.path).text ("serial", device.serial).text ("port", device.port);
            return console.record (record);
        }

        console.line (firstColumn ("not_allowed")
                      + ConsoleLanguage::text ("cli.station.notAllowed", { { "path", Console::printable (device.path) },
                                                                           { "port", orDash (device.port) } }));
    }

    /// Whether the unit arrived less than the profile's settle time ago: a unit that cannot be
    /// opened or gives no answer yet is tried again rather than given a verdict.
    bool isSettling (const juce::String& key) const
    {
        return arrivals.isSettling (key, juce::Time::getMillisecondCounter());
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

            if (version.isEmpty() && isSettling (key))
                return (void) units.erase (asked);   // asked again at the next look

            asked->second->version = version;
            begin (*asked->second);
        });
    }

    void begin (Unit& unit)
    {
        const bool asked = image.hasFormatVersion (2);
        unit.flash = std::make_unique<DeviceFlash> (image, unit.device, asked, unit.version,
                                                    DeviceFlash::Options { options.verify, options.allowOlder, options.reinstall },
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
            ConnectedDevice::show (console, false, firstColumn ("writing"), flash.getDevice(),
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
        const bool tryAgain = verdict.code == ExitCode::cannotOpenDevice && isSettling (key) && ! stopping;
        const DeviceResult result { flash.getPath(), flash.getDevice().serial, flash.getVersionBefore(), flash.getVersionAfter(),
                                    verdict.code, flash.getSeconds(), flash.getDevice().port, verdict.name,
                                    image.getSignature().keyId };

        if (! tryAgain)
        {
            report (flash, result);
            worst = worseOf (worst, result.result);
            arrivals.done (flash.getDevice());
        }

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
            auto line = firstColumn (result.resultName())
                      + ConsoleLanguage::text ("cli.station.result", { { "path", Console::printable (result.path) },
                                                                       { "port", orDash (result.port) },
                                                                       { "serial", orDash (result.serial) },
                                                                       { "before", orDash (result.versionBefore) },
                                                                       { "after", orDash (result.versionAfter) },
                                                                       { "seconds", juce::String (result.seconds, 1) } });

            if (result.result != ExitCode::success)
                line << ": " << VerdictSentence::of (flash.getOutcome(), flash.getImage());

            console.line (line);
        }

        StationJournal::send (result, options.profile.has_value() ? options.profile->slotNameOf (result.port) : juce::String());

        if (! log.has_value())
            return;

        log->keep (result, juce::Time::getCurrentTime());
        writeLog();
    }

    /// Appends the results not yet in the log, in order. The first that cannot be written
    /// stops the station taking units (the units being written go on) until a later look
    /// can write it; true when every result is in the log.
    bool writeLog()
    {
        if (const auto written = log->writeWaiting(); written.failed())
        {
            if (! std::exchange (logBroken, true))
                console.error (ConsoleLanguage::text ("cli.station.logBroken", { { "path", Console::printable (log->firstWaiting()->path) },
                                                                                 { "problem", written.getErrorMessage() } }));
            return false;
        }

        if (std::exchange (logBroken, false))
            console.error (ConsoleLanguage::text ("cli.station.logAgain"));

        return true;
    }

    //==============================================================================
    void warnOfStop()
    {
        console.error (units.size() == 1 ? ConsoleLanguage::text ("cli.station.stopsOne")
                                         : ConsoleLanguage::text ("cli.station.stopsMany", { { "count", juce::String ((int) units.size()) } }));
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
        if (log.has_value() && log->getWaitingCount() > 0 && ! writeLog())
            console.error (log->getWaitingCount() == 1
                               ? ConsoleLanguage::text ("cli.station.notLoggedOne")
                               : ConsoleLanguage::text ("cli.station.notLoggedMany", { { "count", juce::String (log->getWaitingCount()) } }));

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
    StationArrivals arrivals;                                   ///< which units are taken, look after look
    bool logBroken = false;                                     ///< a result waits for the log: no new unit is taken
    bool stopping = false;
    ExitCode worst = ExitCode::success;
    ExitCode exitCode = ExitCode::success;
    StopPolicy* policy = nullptr;   // while run() runs
};

} // namespace

/// The station as its profile sets it up. Nothing else may be given but --json: the profile
/// is the whole set-up.
ExitCode runStationProfile (const Invocation& invocation, const Console& console)
{
    for (auto& [option, value] : invocation.options)
    {
        if (option != "--profile" && option != "--json")
        {
            console.error (ConsoleLanguage::text ("cli.station.withProfile", { { "option", option } }));
            return ExitCode::usageError;
        }
    }

    const auto loaded = StationProfile::load (imageFileOf (invocation.valueOf ("--profile", {})));

    if (! loaded.profile.has_value())
    {
        console.error (loaded.problem);
        return ExitCode::usageError;
    }

    const auto& profile = *loaded.profile;
    StationOptions options;
    options.allowOlder = profile.allowOlder;
    options.reinstall = profile.reinstall;
    options.json = invocation.has ("--json");
    options.profile = profile;

    std::optional<StationLog> log;

    if (profile.log.has_value())
    {
        log.emplace (*profile.log);

        if (const auto opened = log->open(); opened.failed())
        {
            console.error (ConsoleLanguage::text ("cli.station.profileLog", { { "problem", opened.getErrorMessage() } }));
            return ExitCode::usageError;
        }
    }

    juce::MessageManager::getInstance();
    auto failure = ExitCode::success;
    const auto trust = ImageSignatureOutput::trustOf (profile.trustedKeys, profile.requireSignature, console, failure);

    if (trust == nullptr)
        return failure;

    FirmwareImage image;

    if (const auto opened = openImageArgument (profile.image.getFullPathName(), image, console, trust); opened != ExitCode::success)
        return opened;

    Station station (console, image, options, std::move (log));
    return station.run();
}

ExitCode runStationCommand (const Invocation& invocation, const Console& console)
{
    if (invocation.has ("--profile"))
        return runStationProfile (invocation, console);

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
            console.error (ConsoleLanguage::text ("cli.station.log", { { "problem", opened.getErrorMessage() } }));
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
