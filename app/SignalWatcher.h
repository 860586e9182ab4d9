#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <functional>

/** Receives SIGINT and SIGTERM for the whole process and hands each one to a callback on
    the message thread.

    The handler only writes the signal's number into a pipe; the message loop watches the
    pipe's other end. The handlers in force before (JUCE's own SIGINT handler in the app)
    are put back when the watcher is destroyed.

    At most one watcher exists at a time. Made and destroyed on the message thread, after
    the message manager exists. The callback must not destroy the watcher.
*/
class SignalWatcher final
{
public:
    using Callback = std::function<void (int signalNumber)>;

    explicit SignalWatcher (Callback onSignal);
    ~SignalWatcher();

    /// False when the pipe could not be made: the signals then keep their earlier handling.
    bool isWatching() const noexcept    { return readFd >= 0; }

private:
    void readPending();

    Callback onSignal;
    int readFd = -1;
    int writeFd = -1;
    struct sigaction previousInterrupt {};
    struct sigaction previousTerminate {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SignalWatcher)
};
