#include "kit/util/SignalWatcher.h"

#include <juce_events/juce_events.h>

#include <windows.h>

namespace
{
    /// The callback of the watcher that exists; read and cleared on the message thread only.
    SignalWatcher::Callback* currentCallback = nullptr;

    int signalNumberOf (DWORD controlType)
    {
        switch (controlType)
        {
            case CTRL_C_EVENT:      return SIGINT;
            case CTRL_BREAK_EVENT:
            case CTRL_CLOSE_EVENT:  return SIGTERM;
            default:                return 0;
        }
    }

    /// Runs on a thread the system starts for the event. TRUE: handled, the process goes on
    /// (for the closing of the console, until the system ends it a few seconds later).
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

        return posted ? TRUE : FALSE;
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
    }

    JUCE_DECLARE_NON_COPYABLE (Receiver)
};

SignalWatcher::SignalWatcher (Callback callback)
    : onSignal (std::move (callback))
{
    jassert (currentCallback == nullptr); // one watcher at a time

    if (::SetConsoleCtrlHandler (postControlEvent, TRUE))
        receiver = std::make_unique<Receiver> (onSignal);
}

SignalWatcher::~SignalWatcher() = default;
