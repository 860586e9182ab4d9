#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <iostream>

/** What the program does with SIGINT and SIGTERM, on the message thread.

    When the screen allows quitting, the program quits with exit code 0. When it does not
    (the firmware is being written), the running update is asked to stop; once it has
    ended, one line on the error stream says that the device needs the update again and
    the program quits with 128 + the signal's number (130 for SIGINT, 143 for SIGTERM).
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

    /// A SIGINT or SIGTERM, delivered on the message thread.
    void signalReceived (int signalNumber);

    /// The line written when an update was interrupted (without its line end).
    static const char* const interruptedMessage;

private:
    void timerCallback() override;

    Screen& screen;
    Quit quit;
    std::ostream& errors;
    int pendingSignal = 0;
    bool handled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuitOnSignal)
};
