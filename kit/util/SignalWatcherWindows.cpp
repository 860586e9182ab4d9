#include "kit/util/SignalWatcher.h"

#include <juce_events/juce_events.h>

#include <windows.h>

namespace
{
    /// The callback of the watcher that exists; read and cleared on the message thread only.
    SignalWatcher::Callback* currentCallback = nullptr;

    /// Manual reset: set while no program work holds a closing console (the program has
    /// stopped cleanly, or no watcher exists). Made by the first watcher, before its handler is
    /// installed, and never closed: a handler thread may still wait on it while the process ends.
    HANDLE stoppedEvent = nullptr;

    bool isClosing (DWORD controlType)
    {
        return controlType == CTRL_CLOSE_EVENT || controlType == CTRL_LOGOFF_EVENT || controlType == CTRL_SHUTDOWN_EVENT;
    }

    int signalNumberOf (DWORD controlType)
    {
        if (controlType == CTRL_C_EVENT)        return SIGINT;
        if (controlType == CTRL_BREAK_EVENT)    return SIGTERM;
        if (isClosing (controlType))            return SignalWatcher::closingSignal;
        return 0;
    }

    /// Runs on a thread the system starts for the event. TRUE: handled. For Ctrl+C and
    /// Ctrl+Break the process goes on; for the closing events the system ends the process as
    /// soon as this returns, so it returns once the program has stopped cleanly (or the watcher
    /// is gone, or the grace time has passed).
    BOOL WINAPI postControlEvent (DWORD controlType)
    {
        const auto signalNumber = signalNumberOf (controlType);

        if (signalNumber == 0)
            return FALSE;

        const auto posted = juce::MessageManager::callAsync ([signalNumber]
        {
            if (currentCallback != nullptr && *currentCallback != nullptr)
                (*currentCallback) (signalNumber);
        });

        if (! posted)
            return FALSE;

        if (isClosing (controlType))
            ::WaitForSingleObject (stoppedEvent, static_cast<DWORD> (SignalWatcher::closingGraceMs));

        return TRUE;
    }
} // namespace

/// Holds the console control handler for as long as it lives.
class SignalWatcher::Receiver final
{
public:
    explicit Receiver (Callback& callback)
    {
        currentCallback = &callback;
    }

    ~Receiver()
    {
        ::SetConsoleCtrlHandler (postControlEvent, FALSE);
        currentCallback = nullptr;

        // A closing console that still waits for the program need not wait any longer.
        if (stoppedEvent != nullptr)
            ::SetEvent (stoppedEvent);
    }

    JUCE_DECLARE_NON_COPYABLE (Receiver)
};

SignalWatcher::SignalWatcher (Callback callback)
    : onSignal (std::move (callback))
{
    jassert (currentCallback == nullptr); // one watcher at a time

    // Without the event (it could not be made) a closing console is not held: the wait fails
    // at once and the handler returns.
    if (stoppedEvent == nullptr)
        stoppedEvent = ::CreateEventW (nullptr, TRUE, FALSE, nullptr);
    else
        ::ResetEvent (stoppedEvent);

    if (::SetConsoleCtrlHandler (postControlEvent, TRUE))
        receiver = std::make_unique<Receiver> (onSignal);
}

SignalWatcher::~SignalWatcher() = default;

void SignalWatcher::stoppedCleanly() noexcept
{
    if (stoppedEvent != nullptr)
        ::SetEvent (stoppedEvent);
}
