#include "SystemSleep.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <systemd/sd-bus.h>
#include <unistd.h>

namespace
{

std::mutex inhibitorLock;
int inhibitorFd = -1; // the lock is held for as long as this descriptor stays open

/// The few sd-bus calls the inhibitor needs. libsystemd (and what it pulls in: libgcrypt, the
/// compressors) is opened on the first update, not at start-up: a window that never writes
/// never loads it. Without the library every pointer is null and nothing is inhibited.
struct SystemBus
{
    decltype (&sd_bus_open_system) openSystem = nullptr;
    decltype (&sd_bus_call_method) callMethod = nullptr;
    decltype (&sd_bus_message_read) messageRead = nullptr;
    decltype (&sd_bus_error_free) errorFree = nullptr;
    decltype (&sd_bus_message_unref) messageUnref = nullptr;
    decltype (&sd_bus_flush_close_unref) flushCloseUnref = nullptr;

    bool isLoaded() const noexcept
    {
        return openSystem != nullptr && callMethod != nullptr && messageRead != nullptr
            && errorFree != nullptr && messageUnref != nullptr && flushCloseUnref != nullptr;
    }

    /// Loaded once, under inhibitorLock; the library stays loaded for the life of the process.
    static const SystemBus& get()
    {
        static const SystemBus bus = load();
        return bus;
    }

private:
    static SystemBus load()
    {
        SystemBus bus;
        void* library = ::dlopen ("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);

        if (library == nullptr)
            return bus;

        bind (library, "sd_bus_open_system", bus.openSystem);
        bind (library, "sd_bus_call_method", bus.callMethod);
        bind (library, "sd_bus_message_read", bus.messageRead);
        bind (library, "sd_bus_error_free", bus.errorFree);
        bind (library, "sd_bus_message_unref", bus.messageUnref);
        bind (library, "sd_bus_flush_close_unref", bus.flushCloseUnref);
        return bus;
    }

    template <typename Function>
    static void bind (void* library, const char* name, Function& function)
    {
        function = reinterpret_cast<Function> (::dlsym (library, name));
    }
};

/// Asks logind for an inhibitor of shutdown, sleep and idle; the descriptor that holds it, or -1.
int takeInhibitor()
{
    const auto& api = SystemBus::get();

    if (! api.isLoaded())
        return -1;

    sd_bus* bus = nullptr;

    if (api.openSystem (&bus) < 0)
        return -1;

    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int fd = -1;

    if (api.callMethod (bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                        "org.freedesktop.login1.Manager", "Inhibit", &error, &reply, "ssss",
                        "shutdown:sleep:idle", "Device Updater", "Firmware update in progress", "block") >= 0)
    {
        int received = -1;

        // The message owns the descriptor it carries: keep a copy of our own.
        if (api.messageRead (reply, "h", &received) >= 0 && received >= 0)
            fd = fcntl (received, F_DUPFD_CLOEXEC, 3);
    }

    api.errorFree (&error);
    api.messageUnref (reply);
    api.flushCloseUnref (bus);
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
