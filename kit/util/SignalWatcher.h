#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <functional>
#include <memory>

/** Receives the requests to stop that the system sends the whole process and hands each one
    to a callback on the message thread, as a signal's number.

    Linux (SignalWatcherLinux.cpp): SIGINT, SIGTERM and SIGHUP. The handler only writes the
    signal's number into a pipe; the message loop watches the pipe's other end. SIGHUP is left
    alone when it was ignored before (a program started with nohup keeps ignoring it).
    SIGPIPE is ignored while the watcher exists, so that a write into a pipe nobody reads any
    more fails with EPIPE (a stream goes bad) instead of ending the process: whoever writes
    must check its stream. The dispositions in force before (JUCE's own SIGINT handler in the
    app) are put back when the watcher is destroyed.

    Windows (SignalWatcherWindows.cpp): a console control handler, which the system calls on a
    thread of its own; that thread posts the number to the message thread.
    - Ctrl+C arrives as SIGINT, Ctrl+Break as SIGTERM; the handler returns at once.
    - The console closing, the user logging off and the system shutting down
      (CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT) arrive as closingSignal
      (SIGTERM's number: the program must stop at once, as for SIGTERM). The system ends the
      process as soon as the handler returns, or at the latest some 5 s after the event, so
      the handler returns only when the program calls stoppedCleanly(), when the watcher is
      destroyed, or after closingGraceMs, whichever comes first. The program therefore stops
      its transfers on that signal, closes its devices and then calls stoppedCleanly(); it
      may not get to run any further. (A process that has windows of its own, the message
      thread's hidden one included, is told of logoff and shutdown by window messages and may
      not see those two events here.)
    The handler is removed when the watcher is destroyed.

    At most one watcher exists at a time. Made and destroyed on the message thread, after
    the message manager exists. The callback must not destroy the watcher.
*/
class SignalWatcher final
{
public:
    using Callback = std::function<void (int signalNumber)>;

    /// The number the console's closing arrives as (Windows); see the class comment.
    static constexpr int closingSignal = SIGTERM;

    /// How long the Windows handler holds a closing console for the program at most, within
    /// the time the system grants.
    static constexpr int closingGraceMs = 4500;

    explicit SignalWatcher (Callback onSignal);
    ~SignalWatcher();

    /// False when the signals could not be watched: they then keep their earlier handling.
    bool isWatching() const noexcept    { return receiver != nullptr; }

    /// The program has stopped for good: no transfer runs, every device is closed.
    /// Lets a closing console's handler return (Windows); nothing on Linux. Any thread; may be
    /// called more than once, also when nothing is closing.
    void stoppedCleanly() noexcept;

private:
    class Receiver; // the platform's way of receiving them

    Callback onSignal;
    std::unique_ptr<Receiver> receiver;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SignalWatcher)
};
