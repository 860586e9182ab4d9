#include "VekLibUSBManager.h"

#include "UdevDeviceMonitor.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace
{
    /// The longest the thread sleeps between two rounds of libusb event handling.
    constexpr int eventTimeoutMs = 500;

//==============================================================================
/// Wakes the thread's poll as soon as the thread is asked to exit, however that is asked
/// (the destructor or a caller of stopThread): the descriptor stays readable from then on.
class ExitSignal final : public juce::Thread::Listener
{
public:
    ExitSignal() : fd (::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    ~ExitSignal() override
    {
        if (fd >= 0)
            ::close (fd);
    }

    /// -1 when no descriptor could be made: the thread then notices the exit request at the
    /// end of its current wait.
    int getFileDescriptor() const noexcept     { return fd; }

    void exitSignalSent() override
    {
        if (fd >= 0)
        {
            const uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write (fd, &one, sizeof (one));
        }
    }

private:
    const int fd;

    JUCE_DECLARE_NON_COPYABLE (ExitSignal)
};
} // namespace

//==============================================================================
/// The udev monitor, when it could be opened, and the exit signal that wakes the thread.
class VekLibUSBManager::SystemNotifications final
{
public:
    explicit SystemNotifications (VekLibUSBManager& watcherThread)
        : thread (watcherThread)
    {
        if (! monitor->isOpen())
            monitor.reset();

        thread.addListener (&exitSignal);
    }

    ~SystemNotifications()
    {
        thread.removeListener (&exitSignal);
    }

    juce::Thread& thread;
    std::unique_ptr<UdevDeviceMonitor> monitor = std::make_unique<UdevDeviceMonitor>();
    ExitSignal exitSignal;

    JUCE_DECLARE_NON_COPYABLE (SystemNotifications)
};

VekLibUSBManager::SystemNotifications* VekLibUSBManager::openSystemNotifications()
{
    return new SystemNotifications (*this);
}

void VekLibUSBManager::SystemNotificationsDeleter::operator() (SystemNotifications* notifications) const noexcept
{
    delete notifications;
}

bool VekLibUSBManager::hasSystemMonitor() const noexcept
{
    return systemNotifications->monitor != nullptr;
}

//==============================================================================
void VekLibUSBManager::run()
{
    auto& monitor = systemNotifications->monitor;
    auto& exitSignal = systemNotifications->exitSignal;
    const bool serviceLibusb = context != nullptr && hotplugSupported;
    bool serviceMonitor = monitor != nullptr;

    if (! serviceLibusb && ! serviceMonitor)
        return;

    // One poll covers the exit signal, the udev monitor and libusb's own descriptors; libusb's
    // events are then handled without waiting, on the watcher's context.
    std::vector<pollfd> fds;

    while (! threadShouldExit())
    {
        fds.clear();
        fds.push_back ({ exitSignal.getFileDescriptor(), POLLIN, 0 });

        const size_t monitorIndex = fds.size();
        fds.push_back ({ serviceMonitor ? monitor->getFileDescriptor() : -1, POLLIN, 0 });

        int timeoutMs = eventTimeoutMs;

        if (serviceLibusb)
        {
            if (const libusb_pollfd** libusbFds = libusb_get_pollfds (context))
            {
                for (auto** p = libusbFds; *p != nullptr; ++p)
                    fds.push_back ({ (*p)->fd, (*p)->events, 0 });

                libusb_free_pollfds (libusbFds);
            }

            timeval next {};

            if (libusb_get_next_timeout (context, &next) == 1)
                timeoutMs = juce::jmin (timeoutMs, (int) (next.tv_sec * 1000 + (next.tv_usec + 999) / 1000));
        }

        const int ready = ::poll (fds.data(), (nfds_t) fds.size(), timeoutMs);

        if (threadShouldExit())
            break;

        if (ready < 0 && errno != EINTR)
            juce::Thread::sleep (50);   // should not happen; never spin

        if (serviceMonitor)
        {
            const auto revents = fds[monitorIndex].revents;

            if ((revents & POLLIN) != 0)
            {
                // Everything pending; of it only arrivals and removals are passed on.
                while (! threadShouldExit())
                {
                    const int event = monitor->readNextEvent();

                    if (event < 0)
                        break;

                    if (event == deviceArrived || event == deviceRemoved)
                        deliverSystemNotification (event);
                }
            }
            else if ((revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
                serviceMonitor = false;   // the socket is gone: carry on with libusb alone
        }

        if (serviceLibusb)
        {
            timeval zero {};
            libusb_handle_events_timeout_completed (context, &zero, nullptr);
        }
    }
}
