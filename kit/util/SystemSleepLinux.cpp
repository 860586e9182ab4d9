#include "SystemSleep.h"

#include <fcntl.h>
#include <mutex>
#include <systemd/sd-bus.h>
#include <unistd.h>

namespace
{

std::mutex inhibitorLock;
int inhibitorFd = -1; // the lock is held for as long as this descriptor stays open

/// Asks logind for an inhibitor of shutdown, sleep and idle; the descriptor that holds it, or -1.
int takeInhibitor()
{
    sd_bus* bus = nullptr;

    if (sd_bus_open_system (&bus) < 0)
        return -1;

    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int fd = -1;

    if (sd_bus_call_method (bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                            "org.freedesktop.login1.Manager", "Inhibit", &error, &reply, "ssss",
                            "shutdown:sleep:idle", "Device Updater", "Firmware update in progress", "block") >= 0)
    {
        int received = -1;

        // The message owns the descriptor it carries: keep a copy of our own.
        if (sd_bus_message_read (reply, "h", &received) >= 0 && received >= 0)
            fd = fcntl (received, F_DUPFD_CLOEXEC, 3);
    }

    sd_bus_error_free (&error);
    sd_bus_message_unref (reply);
    sd_bus_flush_close_unref (bus);
    return fd;
}

} // namespace

bool allowSystemSleep (bool allow)
{
    const std::lock_guard<std::mutex> lock (inhibitorLock);

    if (allow)
    {
        if (inhibitorFd >= 0)
            ::close (inhibitorFd);

        inhibitorFd = -1;
    }
    else if (inhibitorFd < 0)
    {
        inhibitorFd = takeInhibitor();
    }

    return true;
}
