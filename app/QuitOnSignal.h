#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <iostream>

/** What the program does with SIGINT and SIGTERM, on the message thread.

    When the screen allows quitting, the program quits with exit code 0. When it does not
    (the firmware is being written), the running update is asked to stop; once it has
    ended, one line on the error stream says that the device needs the update again and
    the program quits with interruptedExitCode (130) for both signals, as the console program
    does: the code tells what happened (an update was interrupted), not which signal it was.
    The message loop keeps running meanwhile. Only the first signal counts.

    Message thread only.
*/
class QuitOnSignal final : private juce::Timer
{
public:
    /// The part of the updater screen the decision needs.
    class Screen
    {
    public:
        virtual ~Screen() = default;

        virtual bool isQuitAllowed() const = 0;
        virtual bool isUpdateRunning() const = 0;

        /// Asks the running update to stop; isUpdateRunning() becomes false once it has ended.
        virtual void stopUpdate() = 0;
    };

    /// Ends the program with the given exit code. Required; called at most once.
    using Quit = std::function<void (int exitCode)>;

    /// `screen` and `errors` must outlive this object.
    QuitOnSignal (Screen& screen, Quit quit, std::ostream& errors = std::cerr);
    ~QuitOnSignal() override;

    /// A SIGINT or SIGTERM, delivered on the message thread; both end alike.
    void signalReceived (int signalNumber);

    /// The exit code after a signal stopped an update.
    static constexpr int interruptedExitCode = 130;

    /// The line written when an update was interrupted (without its line end).
    static const char* const interruptedMessage;

private:
    void timerCallback() override;

    Screen& screen;
    Quit quit;
    std::ostream& errors;
    bool handled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuitOnSignal)
};
