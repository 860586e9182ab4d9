#include "Eventually.h"
#include "kit/util/SystemSleep.h"

#include <gtest/gtest.h>

#include <systemd/sd-bus.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
/// A D-Bus daemon of the test's own with the session configuration (anyone may own any name),
/// stopped with the object.
class PrivateBus final
{
public:
    PrivateBus()
    {
        int ends[2];

        if (::pipe2 (ends, O_CLOEXEC) != 0)
            return;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

        const char* const argv[] = { "dbus-daemon", "--session", "--nofork", "--print-address", nullptr };

        if (posix_spawnp (&pid, argv[0], &actions, nullptr, const_cast<char* const*> (argv), environ) != 0)
            pid = -1;

        posix_spawn_file_actions_destroy (&actions);
        ::close (ends[1]);

        // The daemon prints its address as one line once it listens.
        for (char c; ::read (ends[0], &c, 1) == 1 && c != '\n';)
            address += c;

        output = ends[0];
    }

    ~PrivateBus()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            ::waitpid (pid, nullptr, 0);
        }

        ::close (output);
    }

    /// Empty when no daemon could be started.
    std::string address;

private:
    pid_t pid = -1;
    int output = -1;
};

/// org.freedesktop.login1 on a private bus, serviced on a thread of its own. Every Inhibit call
/// is recorded and answered with the read end of a new pipe; the write end, kept here, tells
/// when every copy of the read end has been closed: the inhibitor is released.
class FakeLogind final
{
public:
    struct Call
    {
        std::string what, who, why, mode;
        int writeEnd;
    };

    explicit FakeLogind (const std::string& address)
        : thread ([this, address] { serve (address); })
    {
        serving = ready.get_future().get();
    }

    ~FakeLogind()
    {
        stopping = true;
        thread.join();

        for (const auto& call : calls)
            ::close (call.writeEnd);
    }

    bool isServing() const noexcept   { return serving; }

    std::vector<Call> getCalls() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return calls;
    }

    /// True once no process holds the descriptor handed out for that call.
    static bool isReleased (const Call& call)
    {
        pollfd p { call.writeEnd, POLLOUT, 0 };
        return ::poll (&p, 1, 0) == 1 && (p.revents & POLLERR) != 0;
    }

private:
    void serve (const std::string& address)
    {
        sd_bus* bus = nullptr;
        sd_bus_slot* slot = nullptr;

        const bool ok = sd_bus_new (&bus) >= 0
                     && sd_bus_set_address (bus, address.c_str()) >= 0
                     && sd_bus_set_bus_client (bus, 1) >= 0
                     && sd_bus_start (bus) >= 0
                     && sd_bus_add_object (bus, &slot, "/org/freedesktop/login1", &FakeLogind::handle, this) >= 0
                     && sd_bus_request_name (bus, "org.freedesktop.login1", 0) >= 0;
        ready.set_value (ok);

        while (ok && ! stopping)
        {
            const int processed = sd_bus_process (bus, nullptr);

            if (processed < 0)
                break;

            if (processed == 0)
                sd_bus_wait (bus, 20 * 1000);   // short, only so that the thread notices `stopping`
        }

        sd_bus_slot_unref (slot);
        sd_bus_flush_close_unref (bus);
    }

    static int handle (sd_bus_message* message, void* userData, sd_bus_error*)
    {
        if (! sd_bus_message_is_method_call (message, "org.freedesktop.login1.Manager", "Inhibit"))
            return 0;

        const char *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
        int ends[2];

        if (sd_bus_message_read (message, "ssss", &what, &who, &why, &mode) < 0 || ::pipe2 (ends, O_CLOEXEC) != 0)
            return -EINVAL;

        auto& self = *static_cast<FakeLogind*> (userData);
        {
            const std::lock_guard<std::mutex> lock (self.mutex);
            self.calls.push_back ({ what, who, why, mode, ends[1] });
        }

        const int sent = sd_bus_reply_method_return (message, "h", ends[0]);   // the reply carries a copy
        ::close (ends[0]);
        return sent < 0 ? sent : 1;
    }

    std::promise<bool> ready;
    bool serving = false;
    std::atomic<bool> stopping { false };
    mutable std::mutex mutex;
    std::vector<Call> calls;
    std::thread thread;   // last: starts once everything it uses exists
};

/// The program's system bus is a private one with the fake logind on it.
class SystemSleep : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE (bus.address.empty()) << "dbus-daemon could not be started";
        ASSERT_TRUE (logind.isServing()) << "the fake logind could not take its name on " << bus.address;
        ::setenv ("DBUS_SYSTEM_BUS_ADDRESS", bus.address.c_str(), 1);
    }

    void TearDown() override
    {
        allowSystemSleep (true);
        ::unsetenv ("DBUS_SYSTEM_BUS_ADDRESS");
    }

    PrivateBus bus;
    FakeLogind logind { bus.address };
};
} // namespace

TEST_F (SystemSleep, HoldsOneInhibitorOfShutdownSleepAndIdleUntilAllowedAgain)
{
    allowSystemSleep (false);
    allowSystemSleep (false);

    auto calls = logind.getCalls();
    ASSERT_EQ (calls.size(), 1u) << "a second false keeps the one inhibitor";
    EXPECT_EQ (calls[0].what, "shutdown:sleep:idle");
    EXPECT_EQ (calls[0].who, "Device Updater");
    EXPECT_EQ (calls[0].why, "Firmware update in progress");
    EXPECT_EQ (calls[0].mode, "block");
    EXPECT_FALSE (FakeLogind::isReleased (calls[0]));

    allowSystemSleep (true);
    EXPECT_TRUE (eventually ([&] { return FakeLogind::isReleased (calls[0]); })) << "the inhibitor is still held";

    allowSystemSleep (true);
    allowSystemSleep (false);
    calls = logind.getCalls();
    ASSERT_EQ (calls.size(), 2u) << "a false after a true takes a new inhibitor";
    EXPECT_FALSE (FakeLogind::isReleased (calls[1]));
}
