/*
 * Updates many units side by side from one image. Each look compares the fitting devices with
 * those already known; a new unit is asked for its version if the image is format 2, then handed
 * to a DeviceFlash, whose callbacks move its slot along until flashEnded counts and logs the
 * result. `units` holds the units in hand by identity key, while `slots` holds what is shown and
 * outlives them. Once `stopping` is set no unit is taken, and the end is reported when `units` is
 * empty.
 */
#include "ui/station/StationSession.h"

#include "station/ArrivalWatch.h"
#include "station/StationJournal.h"
#include "update/UnitIdentity.h"

namespace
{

constexpr int stationLookIntervalMs = 1000;

// The name is tested before the code, because the code alone could only tell passed from failed
// and the unit would land in the wrong counter.
StationSession::State stateOfResult (const Verdict& verdict)
{
    if (verdict.name == "up_to_date")
        return StationSession::State::upToDate;

    return verdict.code == ExitCode::success ? StationSession::State::passed : StationSession::State::failed;
}

} // namespace

StationSession::StationSession (FirmwareImage& imageToWrite, const StationProfile& chosen, std::optional<StationLog> stationLog,
                                Listener& sessionListener)
    : image (imageToWrite), profile (chosen), log (std::move (stationLog)), listener (sessionListener),
      arrivals (chosen.settleSeconds)
{
    search.setImage (&image);

    // The profile's slots exist from the start, in its order and without a unit; slotOf appends
    // others as devices turn up.
    for (auto& named : profile.slots)
    {
        Slot slot;
        slot.name = named.name;
        slot.port = named.port;
        slots.push_back (slot);
    }
}

StationSession::~StationSession()
{
    stopTimer();
    watch.reset();

    // Never leaves a unit half-written behind a closed window: each update stops and its thread ends.
    for (auto& [key, unit] : units)
        if (unit->flash != nullptr)
            unit->flash->stop();
}

void StationSession::start()
{
    watch = std::make_unique<ArrivalWatch> (image, [this] { look(); });
    // Looks also happen without a call from the watch, since retries and the emptying of `retired`
    // depend on a later tick.
    startTimer (stationLookIntervalMs);
    look();
}

void StationSession::endWhenDone (std::function<void()> ended)
{
    stopping = true;
    onEnded = std::move (ended);
    watch.reset();

    // Units still asked for their version were not written: they are let go at once.
    for (auto unit = units.begin(); unit != units.end();)
        unit = unit->second->flash == nullptr ? units.erase (unit) : std::next (unit);

    endIfDone();
}

void StationSession::endIfDone()
{
    if (! stopping || ! units.empty() || onEnded == nullptr)
        return;

    stopTimer();
    // Taken out first, so the end is reported once. It is posted rather than called because
    // flashEnded may be the caller, with its flash still on the stack.
    auto ended = std::move (onEnded);
    onEnded = nullptr;
    juce::MessageManager::callAsync (std::move (ended));
}

void StationSession::timerCallback()
{
    // By a timer tick flashEnded has returned to the flash that called it. A look started by the
    // watch leaves `retired` alone.
    retired.clear();
    look();
}

void StationSession::look()
{
    if (stopping)
        return;

    const auto matches = search.findFitting();
    // Departures are handled before arrivals: if one unit replaced another in the same port
    // between two looks, clearing the slot afterwards would wipe the new unit's state.
    const auto seen = arrivals.look (matches, [this] (const juce::String& key) { return inHand (key); },
                                     juce::Time::getMillisecondCounter());

    // Unplugged: the slot waits for the next unit, which is written again.
    for (auto& device : seen.left)
        clear (slotOf (device));

    // Gone while it was asked for its version: nothing was written, the slot waits again.
    for (auto unit = units.begin(); unit != units.end();)
    {
        // A unit with a flash stays even when it is no longer present; flashEnded takes it out.
        if (unit->second->flash != nullptr || seen.present.count (unit->first) != 0)
        {
            ++unit;
            continue;
        }

        clear (slotOf (unit->second->device));
        unit = units.erase (unit);
    }

    for (auto& [key, unit] : units)
        if (unit->flash != nullptr)
            unit->flash->devicesChanged();

    // A result that is not in the log yet holds every new unit back.
    if (! writeLog())
        return listener.stationChanged();

    for (auto& [key, device] : seen.arrived)
    {
        if (profile.allows (device.port))
        {
            arrived (key, device);
            continue;
        }

        // A refused unit does not enter `units`; its slot shows the refusal until the device
        // leaves.
        arrivals.done (device);
        auto& slot = slotOf (device);
        slot.state = State::notAllowed;
        slot.present = true;
        slot.serial = device.serial;
    }

    listener.stationChanged();
}

const HidDeviceDescription* StationSession::inHand (const juce::String& key) const
{
    const auto unit = units.find (key);
    return unit != units.end() ? &unit->second->device : nullptr;
}

bool StationSession::writeLog()
{
    if (! log.has_value())
        return true;

    if (const auto written = log->writeWaiting(); written.failed())
    {
        // The listener hears only of a change of state: two failures and then a success give one
        // logFailed and one logWrittenAgain.
        if (! std::exchange (logHeld, true))
            listener.logFailed (written.getErrorMessage());

        return false;
    }

    if (std::exchange (logHeld, false))
        listener.logWrittenAgain();

    return true;
}

// Finds the device's slot or appends one. A device without a port is filed under its identity key,
// kept in `port`, so it finds the same slot on its return. Use the reference only until the next
// call, which may append.
StationSession::Slot& StationSession::slotOf (const HidDeviceDescription& device)
{
    const auto place = device.port.isNotEmpty() ? device.port : UnitIdentity::keyOf (device);

    for (auto& slot : slots)
        if (slot.port == place)
            return slot;

    Slot slot;
    slot.port = place;
    slot.name = device.port.isNotEmpty() ? device.port : (device.serial.isNotEmpty() ? device.serial : device.path);
    slots.push_back (slot);
    return slots.back();
}

// Forgets the unit but keeps the slot's name, port and place in the list, which the tiles follow
// by index.
void StationSession::clear (Slot& slot)
{
    Slot empty;
    empty.name = slot.name;
    empty.port = slot.port;
    slot = empty;
}

bool StationSession::isSettling (const juce::String& key) const
{
    return arrivals.isSettling (key, juce::Time::getMillisecondCounter());
}

void StationSession::arrived (const juce::String& key, const HidDeviceDescription& device)
{
    auto& unit = *units.emplace (key, std::make_unique<Unit>()).first->second;
    unit.device = device;

    auto& slot = slotOf (device);
    clear (slot);
    slot.present = true;
    slot.serial = device.serial;

    if (! image.hasFormatVersion (2))
        return begin (unit);

    // The answer can come late, so it captures the key and looks the unit up again: the unit may
    // have been unplugged, or let go by endWhenDone.
    search.askVersionOf (device, [this, key] (const juce::String& version)
    {
        const auto asked = units.find (key);

        if (asked == units.end() || asked->second->flash != nullptr || stopping)
            return;

        // No answer while settling drops the unit without a result; after that, an empty version
        // goes on to begin.
        if (version.isEmpty() && isSettling (key))
            return (void) units.erase (asked);   // asked again at the next look

        asked->second->version = version;
        begin (*asked->second);
    });
}

void StationSession::begin (Unit& unit)
{
    auto& slot = slotOf (unit.device);
    slot.versionBefore = unit.version;

    const bool asked = image.hasFormatVersion (2);
    // Stored before it starts: a flash that is not null is how look, endWhenDone and a late
    // version answer know that the unit is past its question.
    unit.flash = std::make_unique<DeviceFlash> (image, unit.device, asked, unit.version,
                                                DeviceFlash::Options { true, profile.allowOlder, profile.reinstall },
                                                static_cast<DeviceFlash::Listener&> (*this));
    unit.flash->start();
    listener.stationChanged();
}

//==============================================================================
void StationSession::flashWriting (DeviceFlash& flash)
{
    auto& slot = slotOf (flash.getDevice());
    slot.state = State::writing;
    slot.bytesTotal = flash.getTotalBytes();
    listener.stationChanged();
}

void StationSession::flashProgress (DeviceFlash& flash, juce::int64 bytesDone)
{
    slotOf (flash.getDevice()).bytesDone = bytesDone;
    listener.stationChanged();
}

void StationSession::flashFinishing (DeviceFlash& flash, int)
{
    slotOf (flash.getDevice()).state = State::finishing;
    listener.stationChanged();
}

void StationSession::flashEnded (DeviceFlash& flash)
{
    const auto key = UnitIdentity::keyOf (flash.getDevice());
    const auto& verdict = flash.getVerdict();
    const auto unit = units.find (key);

    // The flash is still telling its listener: it is destroyed at the next look.
    if (unit != units.end())
    {
        // Moving the pointer leaves the Unit where it is, so `flash` and `verdict` stay valid
        // below, while endIfDone no longer counts this unit.
        retired.push_back (std::move (unit->second));
        units.erase (unit);
    }

    // This attempt is neither counted nor logged. When stopping there is no next look, so the
    // failure is recorded as a result.
    if (verdict.code == ExitCode::cannotOpenDevice && isSettling (key) && ! stopping)
        return endIfDone();   // not ready yet: tried again at the next look

    const DeviceResult result { flash.getPath(), flash.getDevice().serial, flash.getVersionBefore(), flash.getVersionAfter(),
                                verdict.code, flash.getSeconds(), flash.getDevice().port, verdict.name,
                                image.getSignature().keyId };
    arrivals.done (flash.getDevice());

    auto& slot = slotOf (flash.getDevice());
    slot.state = stateOfResult (verdict);
    slot.versionAfter = result.versionAfter;
    slot.resultName = result.resultName();

    // stateOfResult gives only the first three states, so each recorded result raises exactly one
    // counter.
    switch (slot.state)
    {
        case State::passed:   ++counters.passed; break;
        case State::upToDate: ++counters.upToDate; break;
        case State::failed:   ++counters.failed; break;
        case State::waiting:
        case State::writing:
        case State::finishing:
        case State::notAllowed: break;
    }

    StationJournal::send (result, profile.slotNameOf (result.port));

    if (log.has_value())
        log->keep (result, juce::Time::getCurrentTime());

    // The return value is not needed here: look calls writeLog again before it takes a new unit.
    writeLog();

    listener.stationChanged();
    endIfDone();
}
