#include "kit/util/SignalWatcher.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    /// The pipe's writing end for the handler; -1 while no watcher exists.
    std::atomic<int> signalPipe { -1 };
    static_assert (std::atomic<int>::is_always_lock_free, "the handler may only touch lock-free atomics");

    extern "C" void writeSignalNumber (int signalNumber)
    {
        const auto savedErrno = errno;
        const auto fd = signalPipe.load();

        if (fd >= 0)
        {
            const auto byte = (unsigned char) signalNumber;
            [[maybe_unused]] const auto written = ::write (fd, &byte, 1);
        }

        errno = savedErrno;
    }
} // namespace

/// The self-pipe, its message-loop callback and the dispositions it replaced.
class SignalWatcher::Receiver final
{
public:
    Receiver (int readEnd, int writeEnd, const Callback& callback)
        : readFd (readEnd), writeFd (writeEnd), onSignal (callback)
    {
        signalPipe = writeFd;

        juce::LinuxEventLoop::registerFdCallback (readFd, [this] (int) { readPending(); });

        struct sigaction action {};
        action.sa_handler = writeSignalNumber;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;

        for (auto& watched : dispositions)
        {
            if (watched.signalNumber == SIGHUP)
            {
                // A program started with nohup keeps ignoring the hangup.
                ::sigaction (SIGHUP, nullptr, &watched.previous);
                watched.changed = watched.previous.sa_handler != SIG_IGN;
            }

            if (! watched.changed)
                continue;

            if (watched.signalNumber == SIGPIPE)
            {
                struct sigaction ignore {};
                ignore.sa_handler = SIG_IGN;
                sigemptyset (&ignore.sa_mask);
                ::sigaction (SIGPIPE, &ignore, &watched.previous);
            }
            else
            {
                ::sigaction (watched.signalNumber, &action, &watched.previous);
            }
        }
    }

    ~Receiver()
    {
        for (auto& watched : dispositions)
            if (watched.changed)
                ::sigaction (watched.signalNumber, &watched.previous, nullptr);

        signalPipe = -1;

        juce::LinuxEventLoop::unregisterFdCallback (readFd);
        ::close (readFd);
        ::close (writeFd);
    }

private:
    void readPending()
    {
        unsigned char numbers[16];

        for (;;)
        {
            const auto count = ::read (readFd, numbers, sizeof (numbers));

            if (count < 0 && errno == EINTR)
                continue;

            if (count <= 0)
                return;

            for (ssize_t i = 0; i < count; ++i)
                if (onSignal != nullptr)
                    onSignal (numbers[i]);
        }
    }

    const int readFd;
    const int writeFd;
    const Callback& onSignal;

    /// A signal whose disposition the watcher changed, and the one it had before.
    struct Disposition
    {
        int signalNumber;
        bool changed = true;
        struct sigaction previous {};
    };

    /// SIGINT, SIGTERM and SIGHUP go to the pipe; SIGPIPE is ignored.
    Disposition dispositions[4] { { SIGINT }, { SIGTERM }, { SIGHUP }, { SIGPIPE } };

    JUCE_DECLARE_NON_COPYABLE (Receiver)
};

SignalWatcher::SignalWatcher (Callback callback)
    : onSignal (std::move (callback))
{
    jassert (signalPipe.load() < 0); // one watcher at a time

    int fds[2];

    // Non-blocking both ways: the handler never waits on a full pipe, the reader never on an empty one.
    if (::pipe2 (fds, O_NONBLOCK | O_CLOEXEC) != 0)
        return;

    receiver = std::make_unique<Receiver> (fds[0], fds[1], onSignal);
}

SignalWatcher::~SignalWatcher() = default;

void SignalWatcher::stoppedCleanly() noexcept
{
    // Nothing on Linux waits for it: a closed terminal sends SIGHUP and lets the process run on.
}
