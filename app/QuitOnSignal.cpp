/*
 * The first signal either quits at once or asks the update to stop, after which a timer polls
 * until it has ended and then quits.
 */
#include "app/QuitOnSignal.h"

const char* const QuitOnSignal::interruptedMessage =
    "Device Updater: the firmware update was interrupted; the device needs the update again.";

QuitOnSignal::QuitOnSignal (Screen& s, Quit q, std::ostream& e)
    : screen (s), quit (std::move (q)), errors (e)
{
}

QuitOnSignal::~QuitOnSignal()
{
    stopTimer();
}

void QuitOnSignal::signalReceived (int)
{
    if (handled)
        return;

    // Set before acting, so later signals neither quit twice nor restart the wait.
    handled = true;

    if (screen.isQuitAllowed())
    {
        quit (0);
        return;
    }

    screen.stopUpdate();
    // Polling every 20 ms leaves the message loop free while the update ends.
    startTimer (20);
}

void QuitOnSignal::timerCallback()
{
    if (screen.isUpdateRunning())
        return;

    stopTimer();
    // In the window's language; its English text where no catalogue has the line.
    errors << juce::translate (juce::String ("signal.interrupted"), juce::String (interruptedMessage)).toRawUTF8() << std::endl;
    quit (interruptedExitCode);
}
