/*
 * Turns signals and other stop requests into calls of the command's hooks. A signal goes through
 * requestOf to request, which asks decide with the current state and the history, records the
 * answer and then calls the hook. The command has to keep the state current through setState or
 * setUnits, because the same signal can warn during a transfer and stop at once outside one.
 */
#include "cli/StopPolicy.h"

#include "cli/ConsoleLanguage.h"

#include <utility>

StopPolicy::Decision StopPolicy::decide (State state, Request request, const History& history) noexcept
{
    if (history.stoppingNow)
        return Decision::none;

    // A hangup or a lost result stream never cuts a transfer or a finishing device short.
    const auto finishFirst = history.endingWhenDone ? Decision::none : Decision::endWhenDone;

    switch (state)
    {
        case State::idle:
            // Holds even when endWhenDone was decided earlier: with nothing running there is
            // nothing to wait for.
            return Decision::stopNow;

        case State::writing:
            switch (request)
            {
                // Looks at warned, not endingWhenDone: after a hangup the first interrupt still
                // warns, and only the next one stops.
                case Request::interrupt:  return history.warned ? Decision::stopNow : Decision::warn;
                case Request::terminate:  return Decision::stopNow;
                case Request::hangUp:
                case Request::outputLost: return finishFirst;
            }

            break;

        case State::finishing:
            switch (request)
            {
                case Request::interrupt:
                case Request::terminate:  return Decision::stopNow;
                case Request::hangUp:
                case Request::outputLost: return finishFirst;
            }

            break;
    }

    return Decision::none;
}

std::optional<StopPolicy::Request> StopPolicy::requestOf (int signalNumber) noexcept
{
    if (signalNumber == SIGINT)
        return Request::interrupt;

    if (signalNumber == SIGTERM)
        return Request::terminate;

   #ifdef SIGHUP // none on Windows
    if (signalNumber == SIGHUP)
        return Request::hangUp;
   #endif

    return std::nullopt;
}

juce::String StopPolicy::warningSentence (int unitsWriting)
{
    if (unitsWriting <= 1)
        return ConsoleLanguage::text ("cli.stop.one");

    return ConsoleLanguage::text ("cli.stop.many", { { "count", juce::String (unitsWriting) } });
}

// The watcher's callback captures this. Members are destroyed in reverse order, so the watcher
// goes before the hooks and history its callback uses.
StopPolicy::StopPolicy (Hooks policyHooks)
    : hooks (std::move (policyHooks)),
      watcher ([this] (int signalNumber) { signalReceived (signalNumber); })
{
}

StopPolicy::~StopPolicy() = default;

void StopPolicy::setState (State newState, int unitsWriting) noexcept
{
    state = newState;
    // At least 1 while writing, so the warning never counts zero devices; 0 in the other states.
    writingUnits = newState == State::writing ? juce::jmax (1, unitsWriting) : 0;
}

void StopPolicy::setUnits (int unitsWriting, int unitsFinishing) noexcept
{
    // Counts of 2 and 1 give writing with 2 units; 0 and 1 give finishing.
    setState (unitsWriting > 0 ? State::writing : unitsFinishing > 0 ? State::finishing : State::idle, unitsWriting);
}

void StopPolicy::signalReceived (int signalNumber)
{
    if (const auto asked = requestOf (signalNumber))
        request (*asked);
}

void StopPolicy::request (Request asked)
{
    switch (decide (state, asked, history))
    {
        case Decision::none:
            return;

        case Decision::warn:
            // Recorded before the hook runs, so a request made from inside the hook already sees
            // it.
            history.warned = true;

            if (hooks.warn != nullptr)
                hooks.warn (writingUnits);

            break; // and ends when done

        case Decision::stopNow:
            history.stoppingNow = true;

            if (hooks.stopNow != nullptr)
                hooks.stopNow();

            // Returns before the endWhenDone call below, so a stopNow hook has to end the command
            // by itself.
            return;

        case Decision::endWhenDone:
            break;
    }

    // Both a warning and endWhenDone arrive here; the exchange lets only the first through, so a
    // hangup followed by an interrupt warns without calling the hook again.
    if (std::exchange (history.endingWhenDone, true))
        return;

    if (hooks.endWhenDone != nullptr)
        hooks.endWhenDone();
}

void StopPolicy::stoppedCleanly() noexcept
{
    watcher.stoppedCleanly();
}
