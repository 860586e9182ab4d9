/*
 * Updates all devices that fit an image side by side and gives one exit code for the run.
 * makeUnits lists the devices and, for an image of format version 2, asks each for its version;
 * the last answer calls startAll, which creates one flash per unit and starts them. Each flash
 * that ends leads to finishWhenAllEnded, which prints the table and leaves the message loop once
 * none is running. The callbacks share phase, which moves only forward from askingVersions through
 * writing to ended, and flash pointers may be used only from writing on.
 */
#include "cli/FlashAll.h"

#include "cli/StopPolicy.h"
#include "cli/Console.h"
#include "cli/ConsoleLanguage.h"
#include "station/DeviceFlash.h"
#include "cli/FlashOptions.h"
#include "cli/ImageArgument.h"
#include "cli/SideBySideOutput.h"
#include "cli/ResultTable.h"
#include "update/DeviceSearch.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{

/// One device of the run.
struct Unit
{
    // The device as the search described it; the flash is created from this description.
    HidDeviceDescription device;
    // True from the start when the image needs no version. An answer sets it even when the version
    // is empty, so a silent device doesn't hold up the others.
    bool versionAnswered = false;
    juce::String version;
    // Null until startAll.
    std::unique_ptr<DeviceFlash> flash;
};

// Holds the state of one run and serves as the listener of all its flashes. The console, image and
// options are references and must outlive it.
class FlashAllRun final : private DeviceFlash::Listener
{
public:
    FlashAllRun (const Console& out, FirmwareImage& imageToWrite, const FlashOptions& chosen)
        : console (out), image (imageToWrite), options (chosen), output (out, chosen.json, true)
    {
        search.setImage (&image);
    }

    ExitCode run()
    {
        StopPolicy stops ({ [this] (int writing) { console.error (StopPolicy::warningSentence (writing)); },
                            [this] { stopNow(); },
                            {} });   // the run ends when its updates have ended
        // Set before makeUnits, since startAll may run inside that call and reports its state to
        // the policy.
        policy = &stops;

        makeUnits();

        // With no fitting device, or when all flashes end while they start, the run is over
        // already and needs no loop.
        if (phase != Phase::ended)
            juce::MessageManager::getInstance()->runDispatchLoop();

        stops.stoppedCleanly();
        // The policy is a local of this method, so the pointer must not outlive the call.
        policy = nullptr;
        return exitCode;
    }

private:
    enum class Phase { askingVersions, writing, ended };

    //==============================================================================
    void makeUnits()
    {
        const auto matches = search.findFitting();

        if (matches.isEmpty())
            return finish (ExitCode::noDevice, ConsoleLanguage::text ("cli.all.noDevice", { { "wanted", devicesWantedBy (image) } }));

        // All units are stored before any is asked. Were each asked as it is added, an answer
        // given at once would find the list complete with one unit and start without the rest.
        for (auto& match : matches)
        {
            auto unit = std::make_unique<Unit>();
            unit->device = match;
            unit->versionAnswered = ! asksVersions();
            units.push_back (std::move (unit));
        }

        if (! asksVersions())
            return startAll();

        for (auto& unit : units)
        {
            // The raw pointer stays good because each Unit lives on the heap under its unique_ptr
            // and the vector no longer changes.
            search.askVersionOf (unit->device, [this, asked = unit.get()] (const juce::String& version)
            {
                asked->version = version;
                asked->versionAnswered = true;

                // The phase test drops answers that arrive after a stop. With three units, the
                // first two answers only set their flags and the third starts all of them.
                if (phase == Phase::askingVersions
                    && std::all_of (units.begin(), units.end(), [] (auto& u) { return u->versionAnswered; }))
                    startAll();
            });
        }
    }

    bool asksVersions() const     { return image.hasFormatVersion (2); }

    void startAll()
    {
        // Set before any flash starts, because a flash may end within start and finishWhenAllEnded
        // acts only in this phase.
        phase = Phase::writing;

        for (auto& unit : units)
        {
            // The cast is made here because the listener base is private, and make_unique could
            // not convert to it from outside the class.
            unit->flash = std::make_unique<DeviceFlash> (image, unit->device, asksVersions(), unit->version,
                                                         DeviceFlash::Options { options.verify, options.allowOlder, options.reinstall },
                                                         static_cast<DeviceFlash::Listener&> (*this));
            output.device (*unit->flash, asksVersions(), unit->version);
        }

        // A second loop, so that each unit has its flash before the first one starts: the
        // callbacks go through all units and use the pointer without a null test.
        for (auto& unit : units)
            unit->flash->start();

        showStopState();
        // Covers flashes that ended while others had yet to start; if the last flashEnded has
        // finished the run already, this call does nothing.
        finishWhenAllEnded();
    }

    //==============================================================================
    void flashWriting (DeviceFlash& flash) override                           { output.writing (flash); showStopState(); }
    void flashProgress (DeviceFlash& flash, juce::int64 bytesDone) override  { output.progress (flash, bytesDone); }
    void flashFinishing (DeviceFlash& flash, int secondsLeft) override       { output.finishing (flash, secondsLeft); showStopState(); }
    void flashVerifying (DeviceFlash& flash) override                         { output.verifying (flash, image.getHeader().version); showStopState(); }

    void flashEnded (DeviceFlash& flash) override
    {
        output.ended (flash);
        showStopState();
        finishWhenAllEnded();
    }

    /// Tells the stop policy what runs: a transfer, else a unit finishing or being checked.
    void showStopState()
    {
        // Before the writing phase the flashes don't exist, so counting them would read null
        // pointers.
        if (policy == nullptr || phase != Phase::writing)
            return;

        // Counted afresh from the flashes at each event, so no counter has to be kept in step with
        // them.
        policy->setUnits ((int) std::count_if (units.begin(), units.end(), [] (auto& u) { return u->flash->isTransferring(); }),
                          (int) std::count_if (units.begin(), units.end(), [] (auto& u) { return u->flash->isFinishing(); }));
    }

    void finishWhenAllEnded()
    {
        if (phase != Phase::writing || ! std::all_of (units.begin(), units.end(), [] (auto& unit) { return unit->flash->hasEnded(); }))
            return;

        ResultTable table;
        // Starts at success and is replaced by whatever worseOf picks, so one failed unit among
        // successes decides the exit code.
        auto worst = ExitCode::success;

        for (auto& unit : units)
        {
            const auto& flash = *unit->flash;
            table.add ({ flash.getPath(), flash.getDevice().serial, flash.getVersionBefore(), flash.getVersionAfter(),
                         flash.getExitCode(), flash.getSeconds(), flash.getDevice().port, flash.getVerdict().name,
                         flash.getImage().getSignature().keyId });
            worst = worseOf (worst, flash.getExitCode());
        }

        if (options.json)
            console.record (table.toRecord (worst));
        else
            table.print (console);

        // No sentence: the table or record above has told the result.
        finish (worst, {});
    }

    //==============================================================================
    /// The stop policy's decision: every update and wait ends now.
    void stopNow()
    {
        // While versions are being asked no flash exists to be stopped, so the run itself ends
        // here. After the end, finish ignores the call.
        if (phase != Phase::writing)
            return finish (ExitCode::interrupted, ConsoleLanguage::text ("cli.stoppedBeforeAnything"));

        // The run doesn't end here: each flash reports its own end, and the last one brings the
        // table.
        for (auto& unit : units)
            unit->flash->stop();
    }

    /// Leaves the message loop with `code`; `sentence`, when given, goes to the error stream.
    void finish (ExitCode code, const juce::String& sentence)
    {
        // The first call decides; a later one can change neither the exit code nor the message.
        if (phase == Phase::ended)
            return;

        phase = Phase::ended;
        exitCode = code;

        if (sentence.isNotEmpty())
            console.error (sentence);

        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    const Console& console;
    FirmwareImage& image;
    const FlashOptions& options;

    SideBySideOutput output;
    DeviceSearch search;
    std::vector<std::unique_ptr<Unit>> units;
    Phase phase = Phase::askingVersions;
    ExitCode exitCode = ExitCode::success;
    StopPolicy* policy = nullptr;   // while run() runs
};

} // namespace

ExitCode runFlashAll (const Console& console, FirmwareImage& image, const FlashOptions& options)
{
    // The call returns after the loop has ended, so the references the run holds stay good
    // throughout.
    FlashAllRun run (console, image, options);
    return run.run();
}
