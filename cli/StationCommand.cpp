#include "cli/StationCommand.h"

#include "kit/util/SignalWatcher.h"
#include "cli/ArrivalWatch.h"
#include "cli/Console.h"
#include "cli/DeviceFlash.h"
#include "cli/ImageArgument.h"
#include "cli/StationLog.h"
#include "update/UpdateSession.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace
{

constexpr int lookIntervalMs = 1000;

struct StationOptions
{
    bool verify = true;
    bool allowOlder = false;
};

/// One device the station writes: its own session (which asks its version and writes it from a
/// thread of its own) and the flash that follows it.
struct Unit
{
    std::unique_ptr<UpdateSession> session;
    std::unique_ptr<DeviceFlash> flash;   // after the session: destroyed first
};

class Station final : private UpdateSession::Listener,
                      private DeviceFlash::Listener,
                      private juce::Timer
{
public:
    /// `imageSession` has the image open (complete); it finds the devices and writes none.
    Station (const Console& out, UpdateSession& imageSession, StationOptions chosen, std::optional<StationLog> stationLog)
        : console (out), probe (imageSession), image (imageSession.getImage()), options (chosen), log (std::move (stationLog))
    {
    }

    ~Station() override
    {
        stopTimer();
        watch.reset();

        for (auto& [path, unit] : units)
            unit->session->removeListener (this);
    }

    ExitCode run()
    {
        const SignalWatcher signals ([this] (int signalNumber) { signalled (signalNumber); });
        watch = std::make_unique<ArrivalWatch> (image, [this] { look(); });
        startTimer (lookIntervalMs);

        console.line ("station   writing " + Console::printable (image.getHeader().version.isNotEmpty() ? image.getHeader().version : "the image")
                      + " into each device " + devicesWantedBy (image) + " that arrives; a device is written again only after "
                      "it was unplugged. Press Ctrl+C to stop.");

        look();
        juce::MessageManager::getInstance()->runDispatchLoop();
        return exitCode;
    }

private:
    //==============================================================================
    void timerCallback() override
    {
        retired.clear();
        look();
    }

    /// Starts a unit for every device that fits and is neither being written nor written
    /// since it arrived; forgets the devices that were unplugged.
    void look()
    {
        if (stopping)
            return;

        auto matches = probe.findMatchingDevices();
        std::sort (matches.begin(), matches.end(), [] (auto& a, auto& b) { return a.path < b.path; });

        std::set<juce::String> present;

        for (auto& match : matches)
            present.insert (match.path);

        for (auto done = written.begin(); done != written.end();)
        {
            if (present.count (done->first) != 0)
            {
                ++done;
                continue;
            }

            console.line (juce::String ("unplugged").paddedRight (' ', 14) + Console::printable (done->first) + "  serial "
                          + Console::printable (done->second.isNotEmpty() ? done->second : "-") + "  (written again when it returns)");
            done = written.erase (done);
        }

        dropUnstarted (&present);

        for (auto& match : matches)
            if (units.count (match.path) == 0 && written.count (match.path) == 0)
                arrived (match);
    }

    void arrived (const HidDeviceDescription& device)
    {
        auto session = std::make_unique<UpdateSession>();
        session->setVerifyAfterUpdate (options.verify);
        session->chooseDevice (device.path);
        session->openImage (image.getPath());

        // The station writes the bytes it announced, not a file put in the image's place since.
        if (session->getImage().getSentBytesDigest() != image.getSentBytesDigest())
        {
            written[device.path] = device.serial;
            worst = worseOf (worst, ExitCode::invalidImage);
            report ({ device.path, device.serial, {}, {}, ExitCode::invalidImage, 0.0 },
                    "the image file changed after the station started, so the device was not written; stop the station and "
                    "start it again with the image you mean.");
            return;
        }

        auto& added = *units.emplace (device.path, std::make_unique<Unit>()).first->second;
        added.session = std::move (session);
        added.flash = std::make_unique<DeviceFlash> (*added.session, device, DeviceFlash::Options { options.allowOlder },
                                                     static_cast<DeviceFlash::Listener&> (*this));

        // A format 2 image's device answers its version later; the search has ended otherwise.
        if (added.session->isSearchPending())
            added.session->addListener (this);
        else
            begin (added);
    }

    void stepShown (int) override {}

    void deviceStatusChanged (const UpdateSession::DeviceStatus& status) override
    {
        const auto unit = units.find (status.device.path);

        if (unit != units.end() && ! unit->second->session->isSearchPending()
            && unit->second->flash->getPhase() == DeviceFlash::Phase::ready)
            begin (*unit->second);
    }

    void begin (Unit& unit)
    {
        DeviceFlash::showDevice (console, false, juce::String ("writing").paddedRight (' ', 14), unit.flash->getDevice(),
                                 unit.session->getDeviceStatus());
        unit.flash->start();
    }

    //==============================================================================
    void flashEnded (DeviceFlash& flash) override
    {
        const DeviceResult result { flash.getPath(), flash.getDevice().serial, flash.getVersionBefore(), flash.getVersionAfter(),
                                    flash.getExitCode(), flash.getSeconds() };
        report (result, flash.getSentence());
        worst = worseOf (worst, result.result);
        written[result.path] = result.serial;

        // The session is still telling its listeners: it is destroyed at the next tick of the timer.
        const auto unit = units.find (result.path);
        unit->second->session->removeListener (this);
        retired.push_back (std::move (unit->second));
        units.erase (unit);

        if (stopping && units.empty())
            finish();
    }

    void report (const DeviceResult& result, const juce::String& sentence)
    {
        auto line = juce::String (nameOf (result.result)).paddedRight (' ', 14) + Console::printable (result.path)
                  + "  serial " + Console::printable (result.serial.isNotEmpty() ? result.serial : "-")
                  + "  version " + Console::printable (result.versionBefore.isNotEmpty() ? result.versionBefore : "-")
                  + " -> " + Console::printable (result.versionAfter.isNotEmpty() ? result.versionAfter : "-")
                  + "  " + juce::String (result.seconds, 1) + " s";

        if (result.result != ExitCode::success)
            line << ": " << sentence;

        console.line (line);

        if (! log.has_value())
            return;

        const auto appended = log->append (result, juce::Time::getCurrentTime());

        if (appended.failed())
            console.error ("the result of '" + result.path + "' is not in the log: " + appended.getErrorMessage()
                           + "; make room or fix the file's permissions (the results are still printed here).");
    }

    //==============================================================================
    void signalled (int signalNumber)
    {
        const bool firstSignal = ! std::exchange (stopping, true);
        stopTimer();
        watch.reset();
        dropUnstarted();

        if (units.empty())
            return finish();

        if (firstSignal && signalNumber == SIGINT)
            return console.error ((units.size() == 1 ? juce::String ("the station stops once the update in progress has ended")
                                                     : "the station stops once the " + juce::String ((int) units.size()) + " updates in progress have ended")
                                  + "; press Ctrl+C again to stop now, which leaves the devices being written without working firmware.");

        std::vector<DeviceFlash*> running;

        for (auto& [path, unit] : units)
            running.push_back (unit->flash.get());

        for (auto* flash : running)
            flash->stop();
    }

    /// Lets go of devices that were not written: all that wait for their version's answer, or
    /// with `present`, those whose search has ended while they are no longer there (a device
    /// that left before its session found it would wait for ever).
    void dropUnstarted (const std::set<juce::String>* present = nullptr)
    {
        for (auto unit = units.begin(); unit != units.end();)
        {
            auto& [path, waiting] = *unit;
            const bool drop = waiting->flash->getPhase() == DeviceFlash::Phase::ready
                              && (present == nullptr || (! waiting->session->isSearchPending() && present->count (path) == 0));

            if (! drop)
            {
                ++unit;
                continue;
            }

            waiting->session->removeListener (this);
            unit = units.erase (unit);
        }
    }

    void finish()
    {
        exitCode = worst;
        stopTimer();
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    const Console& console;
    UpdateSession& probe;
    const FirmwareImage& image;
    const StationOptions options;
    std::optional<StationLog> log;

    std::unique_ptr<ArrivalWatch> watch;
    std::map<juce::String, std::unique_ptr<Unit>> units;   ///< by path: the devices being written
    std::vector<std::unique_ptr<Unit>> retired;            ///< ended units, destroyed at the next look
    std::map<juce::String, juce::String> written;          ///< path -> serial: written since they arrived
    bool stopping = false;
    ExitCode worst = ExitCode::success;
    ExitCode exitCode = ExitCode::success;
};

} // namespace

ExitCode runStationCommand (const Invocation& invocation, const Console& console)
{
    StationOptions options;
    options.verify = ! invocation.has ("--no-verify");
    options.allowOlder = invocation.has ("--allow-older");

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
    UpdateSession imageSession;

    if (! openImageArgument (invocation.arguments[0], imageSession, console))
        return ExitCode::invalidImage;

    Station station (console, imageSession, options, std::move (log));
    return station.run();
}
