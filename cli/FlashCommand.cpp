/*
 * Carries out the flash command: checks the options, opens the image, then hands over to
 * runFlashAll or runs a FlashRun for one device. Such a run moves forward through three phases:
 * findingDevice, updating, ended. Each search result goes through searchEnded to lookForDevice,
 * which begins the update, ends the run, or changes nothing so that the wait goes on. Refusals, a
 * wait that runs out and the update's verdict all come together in end, which prints the result,
 * sets the exit code and leaves the message loop.
 */
#include "cli/FlashCommand.h"

#include "cli/StopPolicy.h"
#include "station/ArrivalWatch.h"
#include "cli/ConnectedDevice.h"
#include "station/DeviceFlash.h"
#include "cli/FlashAll.h"
#include "cli/FlashOptions.h"
#include "cli/Console.h"
#include "cli/ConsoleLanguage.h"
#include "cli/VerdictSentence.h"
#include "cli/ImageArgument.h"
#include "cli/ImageSignatureOutput.h"
#include "cli/ProgressWriter.h"
#include "device/HidDevice.h"
#include "update/DeviceSearch.h"
#include "update/UnitIdentity.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace
{

/// One run of `flash` on the message loop: finds the device, runs its update, shows its
/// progress and turns its verdict into the exit code.
class FlashRun final : private DeviceSearch::Listener,
                       private DeviceFlash::Listener,
                       private juce::Timer
{
public:
    FlashRun (const Console& out, FirmwareImage& imageToWrite, FlashOptions chosen)
        : console (out),
          image (imageToWrite),
          options (std::move (chosen)),
          progress (out.output(), ProgressWriter::styleFor (options.json, out.outputIsTerminal())),
          totalBytes (image.getBlockCount() * FirmwareImage::blockSize)
    {
        search.setImage (&image);
        // Only an image of format version 2 has the device asked for its version; the result's
        // versionAsked tells the later steps whether that was done.
        search.setAskVersion (image.hasFormatVersion (2));
        // The named device is the one asked for its version.
        if (options.device.has_value())
            search.chooseBy ([selector = *options.device] (const HidDeviceDescription& d) { return selector.matches (d); });
        search.setListener (this);
    }

    ~FlashRun() override
    {
        // The watch's callback and the search's listener both lead back to this object, so they
        // are cut off before its members are destroyed.
        stopWaiting();
        search.setListener (nullptr);
    }

    ExitCode run()
    {
        // The progress display is finished first so that the warning doesn't land in the middle of
        // its line.
        StopPolicy stops ({ [this] (int writing) { progress.finish(); console.error (StopPolicy::warningSentence (writing)); },
                            [this] { stopNow(); },
                            {} });   // one device: the run ends when its update does
        // Set before the search: if a result comes within that call, begin uses the policy without
        // a null test.
        policy = &stops;

        search.search();

        // A run that ended within the search has its exit code already and needs no loop.
        if (phase != Phase::ended)
            juce::MessageManager::getInstance()->runDispatchLoop();

        // The update has ended and its device is closed.
        stops.stoppedCleanly();
        // The policy is a local of this method. end tests the pointer for null, as it may be
        // called without one.
        policy = nullptr;
        return exitCode;
    }

private:
    enum class Phase { findingDevice, updating, ended };

    //==============================================================================
    void searchEnded (const DeviceSearch::Result& result) override
    {
        // A search may still end after the update began or the run ended. Acting on it would
        // replace the running flash with a second one.
        if (phase != Phase::findingDevice)
            return;

        lookForDevice (result);

        // Still in findingDevice means that nothing was found and --wait was given, since without
        // --wait each outcome begins or ends. The watch exists from the first such search on, so
        // the wait is set up and announced once.
        if (phase == Phase::findingDevice && watch == nullptr)
            startWaiting();
    }

    // Decides on one search result. Returning with the phase unchanged means "keep waiting"; that
    // happens only with --wait and no device to begin with.
    void lookForDevice (const DeviceSearch::Result& result)
    {
        using Kind = DeviceSearch::Result::Kind;
        const auto& matches = result.matches;

        if (options.device.has_value())
        {
            // Counted here from all matches, because the result's kind tells about one device and
            // not whether the selector fits more.
            juce::Array<HidDeviceDescription> named;

            for (auto& match : matches)
                if (options.device->matches (match))
                    named.add (match);

            // Comes before the kind is looked at: with two units that share a serial, the search
            // may have settled on one of them, and that one must not be written.
            if (named.size() > 1)
                return refuseAmbiguous (result, named);

            // A device without access begins too, so its outcome comes from the update's verdict
            // and the record names its path.
            if (result.kind == Kind::found || result.kind == Kind::noAccess)
                return begin (result);

            if (! options.wait)
                end (ExitCode::noDevice, {}, noNamedDeviceSentence (matches));

            return;
        }

        if (matches.isEmpty())
        {
            if (! options.wait)
                end (ExitCode::noDevice, {}, ConsoleLanguage::text ("cli.noDevice", { { "wanted", devicesWantedBy (image) } }));
            return;
        }

        // Ends the run even with --wait: more waiting would not tell which of the devices is
        // meant.
        if (matches.size() > 1)
            return refuseSeveral (result);

        begin (result);
    }

    // Finds out why the selector named no fitting device. The first connected device it does match
    // decides: either it belongs to a unit that fits, and that unit's path is offered, or it is of
    // another kind. With no match at all the device is not connected.
    juce::String noNamedDeviceSentence (const juce::Array<HidDeviceDescription>& units) const
    {
        const auto named = options.device->describe();

        // Equal vendor and product ids don't prove one unit, since two devices of the same model
        // share them. The loop below therefore also asks unitsAmong, and a count of 1 for the pair
        // means that both descriptions belong to one unit.
        for (auto& device : listConnectedDevices (true))
        {
            if (! options.device->matches (device.description))
                continue;

            // Another interface of a unit that fits (its keyboard collection, say).
            for (auto& unit : units)
                if (unit.vendorId == device.description.vendorId && unit.productId == device.description.productId
                    && UnitIdentity::unitsAmong ({ unit, device.description }).size() == 1)
                    return ConsoleLanguage::text ("cli.flash.otherInterface", { { "named", named }, { "unit", "'" + Console::printable (unit.path) + "'" } });

            return ConsoleLanguage::text ("cli.flash.otherKind", { { "named", named },
                                                                   { "id", ConnectedDevice::idText (device.description.vendorId, device.description.productId) },
                                                                   { "wanted", devicesWantedBy (image) } });
        }

        return ConsoleLanguage::text ("cli.flash.notConnected", { { "named", named } });
    }

    void refuseSeveral (const DeviceSearch::Result& result)
    {
        // Each candidate with its own version, when the image asks for one: the search asked
        // only the first, the others are asked here (the command ends after this).
        for (auto& match : result.matches)
        {
            // Three cases: no version when none was asked, the search's answer for the device it
            // asked, and a query made now for any other.
            const auto version = ! result.versionAsked               ? juce::String()
                               : match.path == result.device.path    ? result.version
                                                                     : HidDevice::queryVersionAt (match.path);
            ConnectedDevice::show (console, options.json, "candidate", match, result.versionAsked, version);
        }

        end (ExitCode::severalDevices, {}, ConsoleLanguage::text ("cli.severalDevices", { { "count", juce::String (result.matches.size()) } }));
    }

    /// A selector that fits several units (a serial they share) names none of them.
    void refuseAmbiguous (const DeviceSearch::Result& result, const juce::Array<HidDeviceDescription>& named)
    {
        juce::StringArray paths;

        for (auto& device : named)
        {
            // Only the device the search asked is shown with a version. The answer in result
            // belongs to that path and would be wrong beside another.
            ConnectedDevice::show (console, options.json, "candidate", device,
                                     result.versionAsked && device.path == result.device.path, result.version);
            paths.add ("'" + Console::printable (device.path) + "'");
        }

        end (ExitCode::usageError, {}, ConsoleLanguage::text ("cli.flash.ambiguous", { { "selector", Console::printable (options.deviceText) },
                                                                                      { "count", juce::String (named.size()) },
                                                                                      { "paths", paths.joinIntoString (", ") } }));
    }

    //==============================================================================
    void startWaiting()
    {
        // A search runs after a change; one that comes during a search makes one more run after it.
        // The notices only hasten the look: it is made again every second by itself too, since
        // without a udev daemon (a container given /dev) neither libusb nor udev tell anything.
        watch = std::make_unique<ArrivalWatch> (image, [this]
        {
            // A notice can come after the update began, and then it must not start another search.
            if (phase == Phase::findingDevice)
                search.scheduleSearch();
        });

        waitDeadline = options.waitSeconds > 0 ? juce::Time::getMillisecondCounter() + (juce::uint32) options.waitSeconds * 1000 : 0;
        // From here timerCallback looks again at this interval until the device is found, the time
        // is up or the run ends.
        startTimer (ArrivalWatch::lookAgainMs);

        if (options.json)
        {
            // The record holds the option as it was typed, which is empty without --device, while
            // the text line below describes the device or the kinds that fit.
            JsonLine record ("waiting");
            record.text ("device", options.deviceText);

            if (options.waitSeconds > 0)
                record.integer ("timeout_seconds", options.waitSeconds);
            else
                record.unknown ("timeout_seconds");

            console.record (record);
        }
        else
        {
            const auto wanted = options.device.has_value() ? options.device->describe() : devicesWantedBy (image);
            console.line (options.waitSeconds > 0
                              ? ConsoleLanguage::text ("cli.flash.waitingAtMost", { { "wanted", wanted }, { "seconds", juce::String (options.waitSeconds) } })
                              : ConsoleLanguage::text ("cli.flash.waiting", { { "wanted", wanted } }));
        }

        // A device that arrived while the watcher was set up sent no notification.
        search.scheduleSearch();
    }

    void stopWaiting()
    {
        // Does no harm when nothing is waiting, so begin, end and the destructor call it without a
        // test.
        stopTimer();
        watch.reset();
    }

    void timerCallback() override
    {
        if (phase != Phase::findingDevice)
            return stopTimer();

        if (waitDeadline != 0 && juce::Time::getMillisecondCounter() >= waitDeadline)
        {
            stopTimer();
            return end (ExitCode::noDevice, {}, ConsoleLanguage::text ("cli.flash.waitedInVain", { { "wanted", devicesWantedBy (image) },
                                                                                                  { "seconds", juce::String (options.waitSeconds) } }));
        }

        // A search already on its way is left alone, so the regular look doesn't pile up on those
        // the watch asked for.
        if (! search.isPending())
            search.scheduleSearch();
    }

    //==============================================================================
    void begin (const DeviceSearch::Result& result)
    {
        // The wait ends before the update starts, so neither the timer nor the watch asks for
        // searches while the device is written.
        stopWaiting();
        // Kept for the later records, which name the device by this path; it stays empty in a run
        // that never began an update.
        devicePath = result.device.path;
        ConnectedDevice::show (console, options.json, "device", result.device, result.versionAsked, result.version);

        // Phase and policy state are set before the start, because the flash may end within it.
        // Set afterwards, they would overwrite the ended phase and the idle state that end has
        // left.
        phase = Phase::updating;
        policy->setState (StopPolicy::State::writing, 1);
        // Stored in the member before start is called, since end reads the verdict and the byte
        // count from it. The cast is needed here because the listener base is private to this
        // class.
        flash = std::make_unique<DeviceFlash> (image, result.device, result.versionAsked, result.version,
                                               DeviceFlash::Options { options.verify, options.allowOlder, options.reinstall },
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

    // Called again as the seconds go down. JSON gets a record each time, a terminal one line that
    // is rewritten, and other output a single line at the first call.
    void flashFinishing (DeviceFlash&, int secondsLeft) override
    {
        policy->setState (StopPolicy::State::finishing);
        // Read before the flag is set, so it is true for the first call only.
        const bool first = ! finishingShown;
        finishingShown = true;
        progress.finish();

        if (options.json)
        {
            JsonLine record ("finishing");
            record.text ("device", devicePath).integer ("seconds_left", secondsLeft);
            console.record (record);
        }
        else if (console.outputIsTerminal())
        {
            // "\r" goes back to the start of the line and "\x1b[K" clears what the old text leaves
            // behind, as when "10" becomes "9". No newline is written, so the flush is what makes
            // the text appear.
            console.output() << '\r' << ConsoleLanguage::text ("cli.flash.finishingLeft", { { "seconds", juce::String (secondsLeft) } }).toRawUTF8()
                             << "\x1b[K" << std::flush;
            // The cursor still stands on this line; closeFinishingLine must run before other text
            // is printed.
            finishingLineOpen = true;
        }
        else if (first)
        {
            console.line (ConsoleLanguage::text ("cli.flash.finishing", { { "seconds", juce::String (secondsLeft) } }));
        }
    }

    void flashVerifying (DeviceFlash&) override
    {
        policy->setState (StopPolicy::State::finishing);
        progress.finish();
        // Does nothing unless a countdown stands open on the terminal.
        closeFinishingLine();

        if (options.json)
        {
            JsonLine record ("verifying");
            record.text ("device", devicePath).text ("expected_version", image.getHeader().version);
            console.record (record);
        }
        else
        {
            // The time limit is taken from default options and shown in whole seconds: 20000 ms
            // would read 20.
            console.line (ConsoleLanguage::text ("cli.flash.checking", { { "version", Console::printable (image.getHeader().version) },
                                                                         { "seconds", juce::String (UnitUpdate::Options().verificationTimeoutMs / 1000) } }));
        }
    }

    void flashEnded (DeviceFlash& ended) override
    {
        // The verdict's own name is passed because it can say more than the exit code; end falls
        // back on the code's name when it is empty.
        end (ended.getExitCode(), ended.getVerdict().name, VerdictSentence::of (ended.getOutcome(), ended.getImage()));
    }

    //==============================================================================
    /// The stop policy's decision: every wait and the update end now.
    void stopNow()
    {
        // Before the update there is no flash that could report an end, so the run ends here at
        // once.
        if (phase == Phase::findingDevice)
            return end (ExitCode::interrupted, {}, ConsoleLanguage::text ("cli.stoppedBeforeAnything"));

        // Only asks the flash to stop. The run ends when flashEnded brings the verdict, so the
        // result tells what was written until then.
        if (phase != Phase::ended && flash != nullptr)
            flash->stop();
    }

    void closeFinishingLine()
    {
        // exchange clears the flag as it reads it, so a second call writes no empty line.
        if (std::exchange (finishingLineOpen, false))
            console.output() << '\n' << std::flush;
    }

    /// Prints the verdict (the sentence on stdout for a success, on stderr otherwise; a
    /// "result" record with --json) and leaves the message loop.
    void end (ExitCode code, juce::String name, const juce::String& sentence)
    {
        // The first call wins, so a stop that comes after a verdict prints no second result.
        if (phase == Phase::ended)
            return;

        // Both open lines, progress and countdown, are closed before the result is printed, or it
        // would continue on one of them.
        progress.finish();
        closeFinishingLine();
        // Set before the wait is taken down and the loop is left, so callbacks that still arrive
        // find the run ended.
        phase = Phase::ended;
        exitCode = code;
        stopWaiting();

        // Nothing is left that a stop could interrupt.
        if (policy != nullptr)
            policy->setState (StopPolicy::State::idle);

        if (name.isEmpty())
            name = nameOf (code);

        if (options.json)
        {
            JsonLine record ("result");
            // A run that ended during the search has no flash; its record then has an empty
            // checked_device and 0 bytes done, next to the image's full total.
            record.text ("device", devicePath)
                  .text ("checked_device", flash != nullptr ? flash->getVerdict().checkedPath : juce::String())
                  .text ("result", name)
                  .integer ("exit_code", toInt (code))
                  .integer ("bytes_done", flash != nullptr ? flash->getBytesDone() : 0)
                  .integer ("bytes_total", totalBytes)
                  .text ("message", sentence);
            ImageSignatureOutput::addTo (record, image);
            console.record (record);
        }

        if (code == ExitCode::success)
        {
            // With --json a success prints only its record, whose message is this sentence. A
            // failure puts the sentence in the record and on the error stream as well.
            if (! options.json)
                console.line (sentence);
        }
        else
        {
            console.error (sentence);
        }

        // run returns the exit code once the loop has ended; it is not returned from here.
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    const Console& console;
    FirmwareImage& image;
    // A copy of its own, const for the whole run.
    const FlashOptions options;
    ProgressWriter progress;
    // Taken from the image, so the result has a total even when no update was created.
    const juce::int64 totalBytes;

    DeviceSearch search;
    Phase phase = Phase::findingDevice;
    ExitCode exitCode = ExitCode::success;
    juce::String devicePath;
    // Null until begin. It is kept after its end, because end still reads from it.
    std::unique_ptr<DeviceFlash> flash;
    // Exists only while the run waits; searchEnded takes null to mean that the wait is not yet set
    // up.
    std::unique_ptr<ArrivalWatch> watch;
    juce::uint32 waitDeadline = 0;   // while waiting with --wait=SECONDS: when the wait ends
    StopPolicy* policy = nullptr;   // while run() runs
    bool finishingShown = false;
    bool finishingLineOpen = false;
};

/// The seconds of "--wait=SECONDS": 0 for "--wait" alone, -1 for anything but a whole number 1..604800.
int waitSecondsOf (const juce::String& value)
{
    // Zero is a valid answer and means a wait without a limit; only values below zero are refused
    // by the caller.
    if (value.isEmpty())
        return 0;

    // Digits alone rule out signs, spaces and fractions. Six of them reach at most 999999, which
    // fits an int, so the conversion below cannot overflow.
    if (! value.containsOnly ("0123456789") || value.length() > 6)
        return -1;

    const auto seconds = value.getIntValue();
    // Seven days are 604800 seconds: "604800" passes, while "604801" and "0" give -1.
    return seconds >= 1 && seconds <= 7 * 24 * 3600 ? seconds : -1;
}

} // namespace

// Checks the options before the image is opened, so a usage error is reported without reading the
// file. Each early return has its message printed first, here or by the function that opens the
// image.
ExitCode runFlashCommand (const Invocation& invocation, const Console& console)
{
    FlashOptions options;
    options.deviceText = invocation.valueOf ("--device", {});
    options.wait = invocation.has ("--wait");
    options.waitSeconds = waitSecondsOf (invocation.valueOf ("--wait", {}));
    options.json = invocation.has ("--json");
    // Verification is on unless it is switched off, so this option is stored the other way round.
    options.verify = ! invocation.has ("--no-verify");
    options.allowOlder = invocation.has ("--allow-older");
    options.reinstall = invocation.has ("--reinstall");
    options.all = invocation.has ("--all");

    if (options.waitSeconds < 0)
    {
        console.error (ConsoleLanguage::text ("cli.flash.waitValue"));
        return ExitCode::usageError;
    }

    if (invocation.has ("--device"))
    {
        // The option counts as given even when its value is empty, so that parse can report the
        // empty value instead of the run taking any device that fits.
        const auto parsed = DeviceSelector::parse (options.deviceText);

        if (! parsed.isValid())
        {
            console.error (parsed.problem);
            return ExitCode::usageError;
        }

        options.device = parsed.selector;
    }

    // --all takes the devices connected now, so it can be combined neither with a wait nor with a
    // single named device.
    if (options.all && (options.wait || invocation.has ("--device")))
    {
        console.error (ConsoleLanguage::text ("cli.flash.allAlone"));
        return ExitCode::usageError;
    }

    // The first call creates the message manager and makes this thread the message thread, on
    // which the timer and the loop of the run depend.
    juce::MessageManager::getInstance();
    // Declared before the run, which keeps a reference to it, and so destroyed after it.
    FirmwareImage image;

    if (const auto opened = openImageArgument (invocation, image, console); opened != ExitCode::success)
        return opened;

    if (options.all)
        return runFlashAll (console, image, options);

    // Everything from the search to the verdict happens within run, so the image and console stay
    // alive for all its callbacks.
    FlashRun run (console, image, options);
    return run.run();
}
