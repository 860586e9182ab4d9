#pragma once

#include "kit/util/SignalWatcher.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

/** What a request to stop means for a console command, decided in one place for every
    subcommand. It owns the program's SignalWatcher while it lives; the command tells it what is
    running (setState) and acts on its decisions through three hooks.

    The rules (decide() is the whole table):
    - idle (searching, waiting for a device or for arrivals, watching): SIGINT, SIGTERM, SIGHUP
      and a lost result stream stop now.
    - writing (at least one device is taking its firmware): the first SIGINT warns (and the
      command takes nothing new and ends when the running updates have ended), a second one
      stops now; SIGTERM and the Windows console closing stop now; SIGHUP and a lost result
      stream never stop a transfer: the command takes nothing new and ends when the running
      updates have ended, their verdicts deciding the exit code.
    - finishing (no transfer runs, but a device is in its finishing time or its version check):
      SIGINT and SIGTERM stop now (the command ends as interrupted: the firmware is written but
      not confirmed); SIGHUP and a lost result stream let the updates finish, then end.
    Once it has stopped now, nothing more is decided.

    SIGPIPE is ignored while the policy lives (see SignalWatcher): a closed pipe makes the
    result stream fail instead of ending the process. The command passes that on with
    request (Request::outputLost) when Console::outputLost() turns true, if it wants the rules
    above to apply to it (a command that writes anyway may leave it: the failed lines are
    dropped in any case).

    On Windows a closing console is held until stoppedCleanly() or the policy's end (see
    SignalWatcher::stoppedCleanly): the command calls it once its transfers have ended and its
    devices are closed.

    Made, used and destroyed on the message thread, after the MessageManager exists; at most one
    at a time. The hooks run on the message thread, from signalReceived and request.
*/
class StopPolicy final
{
public:
    /// What the command is doing, as far as stopping goes. With several devices, writing wins
    /// over finishing and finishing over idle.
    enum class State
    {
        idle,        ///< no device is being written or finishing
        writing,     ///< at least one device's transfer runs
        finishing    ///< no transfer runs; a device is in its finishing time or its version check
    };

    /// A request to stop, as decide() sees it.
    enum class Request
    {
        interrupt,   ///< SIGINT (Ctrl+C)
        terminate,   ///< SIGTERM, Ctrl+Break, the Windows console closing (SignalWatcher::closingSignal)
        hangUp,      ///< SIGHUP: the terminal or the session has gone
        outputLost   ///< the result stream cannot be written any more (a closed pipe: SIGPIPE)
    };

    enum class Decision
    {
        none,        ///< nothing to do
        warn,        ///< warn that stopping now leaves devices without working firmware; then as endWhenDone
        stopNow,     ///< stop every transfer and every wait now
        endWhenDone  ///< take nothing new; end when the running updates have ended
    };

    /// What was decided before: the part of the past that decide() needs.
    struct History
    {
        bool warned = false;          ///< a warning was given
        bool endingWhenDone = false;  ///< endWhenDone was asked (by itself or with a warning)
        bool stoppingNow = false;     ///< stopNow was asked
    };

    /// The rules, without signals or hooks.
    static Decision decide (State, Request, const History&) noexcept;

    /// The request a signal's number stands for; none for a number the policy does not handle.
    static std::optional<Request> requestOf (int signalNumber) noexcept;

    /// The warning for `unitsWriting` devices being written (1: "the device"), without a prefix.
    static juce::String warningSentence (int unitsWriting);

    /// What the command does on a decision. An empty hook is skipped.
    struct Hooks
    {
        /// Tell the user (warningSentence, on the error stream). endWhenDone follows at once.
        std::function<void (int unitsWriting)> warn;

        /// Stop every transfer and end every wait; the command ends as interrupted (130) when
        /// it cut a transfer or a finishing device short.
        std::function<void()> stopNow;

        /// Take nothing new; end when the running updates have ended (their verdicts decide the
        /// exit code). Called at most once.
        std::function<void()> endWhenDone;
    };

    /// Starts watching the signals; the state is idle.
    explicit StopPolicy (Hooks hooks);
    ~StopPolicy();

    /// What is running now. `unitsWriting`: how many devices' transfers run (for the warning;
    /// counted as 1 when writing is given with less).
    void setState (State state, int unitsWriting = 0) noexcept;

    /// As setState, from counts of units: writing when any is being written, else finishing
    /// when any finishes or is checked, else idle.
    void setUnits (int unitsWriting, int unitsFinishing) noexcept;
    State getState() const noexcept                 { return state; }
    const History& getHistory() const noexcept      { return history; }

    /// A signal, as the watcher delivers it; numbers without a request are ignored.
    void signalReceived (int signalNumber);

    /// A request that comes from elsewhere than a signal (Request::outputLost).
    void request (Request);

    /// The command has stopped for good: no transfer runs, every device is closed. Lets a
    /// closing console go (Windows). The destructor says the same.
    void stoppedCleanly() noexcept;

    /// False when the signals could not be watched (they keep their earlier handling).
    bool isWatching() const noexcept                { return watcher.isWatching(); }

private:
    Hooks hooks;
    State state = State::idle;
    int writingUnits = 0;
    History history;
    SignalWatcher watcher;   ///< last: no signal reaches a half-made policy

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StopPolicy)
};
