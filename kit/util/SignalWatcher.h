#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <functional>
#include <memory>

/** Receives SIGINT and SIGTERM for the whole process and hands each one to a callback on
    the message thread.

    Linux (SignalWatcherLinux.cpp): the handler only writes the signal's number into a pipe;
    the message loop watches the pipe's other end. The handlers in force before (JUCE's own
    SIGINT handler in the app) are put back when the watcher is destroyed.

    Windows (SignalWatcherWindows.cpp): a console control handler; Ctrl+C arrives as SIGINT,
    Ctrl+Break and the closing of the console as SIGTERM. The system calls the handler on a
    thread of its own, which posts the number to the message thread. The handler is removed
    when the watcher is destroyed.

    At most one watcher exists at a time. Made and destroyed on the message thread, after
    the message manager exists. The callback must not destroy the watcher.
*/
class SignalWatcher final
{
public:
    using Callback = std::function<void (int signalNumber)>;

    explicit SignalWatcher (Callback onSignal);
    ~SignalWatcher();

    /// False when the signals could not be watched: they then keep their earlier handling.
    bool isWatching() const noexcept    { return receiver != nullptr; }

private:
    class Receiver; // the platform's way of receiving them

    Callback onSignal;
    std::unique_ptr<Receiver> receiver;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SignalWatcher)
};
