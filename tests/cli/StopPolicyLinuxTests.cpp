// The policy with real signals sent to the test process, under its message loop.

#include "cli/StopPolicy.h"
#include "ui/MessageLoop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
/// The hangup handled by default before the policy, as a program started from a terminal finds
/// it (a test run under nohup would have it ignored, and the policy would leave it so).
struct DefaultHangup
{
    DefaultHangup()    { std::signal (SIGHUP, SIG_DFL); }
};
} // namespace

TEST (StopPolicyLinux, AHangupAndABrokenPipeLeaveTheTransferRunningAndTheProcessAlive)
{
    const DefaultHangup hangup;
    std::vector<std::string> calls;

    {
        StopPolicy policy ({ [&] (int units) { calls.push_back ("warn " + std::to_string (units)); },
                             [&] { calls.push_back ("stopNow"); },
                             [&] { calls.push_back ("endWhenDone"); } });
        ASSERT_TRUE (policy.isWatching());
        policy.setState (StopPolicy::State::writing, 2);

        // The terminal goes away: the transfers go on, the command ends after them.
        ASSERT_EQ (::kill (::getpid(), SIGHUP), 0);
        ASSERT_TRUE (pumpUntil ([&] { return ! calls.empty(); }, 10000)) << "the hangup reached no hook";
        EXPECT_EQ (calls, std::vector<std::string> { "endWhenDone" });

        // The default disposition of either would end the test process here.
        ASSERT_EQ (::kill (::getpid(), SIGPIPE), 0);
        ASSERT_EQ (::kill (::getpid(), SIGHUP), 0);

        // Ctrl+C after them: everything sent before it has been handled once its warning comes.
        ASSERT_EQ (::kill (::getpid(), SIGINT), 0);
        ASSERT_TRUE (pumpUntil ([&] { return calls.size() >= 2; }, 10000)) << "Ctrl+C reached no hook";
        EXPECT_EQ (calls, (std::vector<std::string> { "endWhenDone", "warn 2" }));

        ASSERT_EQ (::kill (::getpid(), SIGINT), 0);
        ASSERT_TRUE (pumpUntil ([&] { return calls.size() >= 3; }, 10000)) << "the second Ctrl+C reached no hook";
    }

    EXPECT_EQ (calls, (std::vector<std::string> { "endWhenDone", "warn 2", "stopNow" }));
}

TEST (StopPolicyLinux, AHangupWhileWaitingStopsNow)
{
    const DefaultHangup hangup;
    int stops = 0;

    {
        StopPolicy policy ({ {}, [&] { ++stops; }, {} });
        ASSERT_TRUE (policy.isWatching());

        ASSERT_EQ (::kill (::getpid(), SIGHUP), 0);
        ASSERT_TRUE (pumpUntil ([&] { return stops > 0; }, 10000)) << "the hangup reached no hook";
    }

    EXPECT_EQ (stops, 1);
}
