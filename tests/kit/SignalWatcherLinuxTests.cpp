#include "kit/util/SignalWatcher.h"
#include "ui/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

namespace
{
std::atomic<int> earlierHandlerCalls { 0 };

extern "C" void countEarlierHandlerCall (int)
{
    ++earlierHandlerCalls;
}

struct Received
{
    int signalNumber;
    bool onMessageThread;
};

/// Puts a counting handler on SIGINT and SIGTERM for the test, and the default ones back after it.
class SignalWatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        earlierHandlerCalls = 0;
        std::signal (SIGINT, countEarlierHandlerCall);
        std::signal (SIGTERM, countEarlierHandlerCall);
    }

    void TearDown() override
    {
        std::signal (SIGINT, SIG_DFL);
        std::signal (SIGTERM, SIG_DFL);
    }
};
} // namespace

TEST_F (SignalWatcherTest, SignalsReachTheCallbackOnTheMessageThreadInOrder)
{
    std::vector<Received> received;

    {
        SignalWatcher watcher ([&] (int signalNumber)
        {
            received.push_back ({ signalNumber, juce::MessageManager::getInstance()->isThisTheMessageThread() });
        });

        ASSERT_TRUE (watcher.isWatching());

        // Raised here the handler runs on the message thread itself; raised by another thread, on that one.
        std::raise (SIGINT);
        std::raise (SIGTERM);
        std::thread ([] { std::raise (SIGTERM); }).join();
        std::thread ([] { std::raise (SIGINT); }).join();

        ASSERT_TRUE (pumpUntil ([&] { return received.size() >= 4; }, 10000))
            << received.size() << " of 4 signals reached the callback";
    }

    const int expected[] = { SIGINT, SIGTERM, SIGTERM, SIGINT };
    ASSERT_EQ (received.size(), 4u);

    for (size_t i = 0; i < received.size(); ++i)
    {
        EXPECT_EQ (received[i].signalNumber, expected[i]) << i;
        EXPECT_TRUE (received[i].onMessageThread) << i;
    }

    EXPECT_EQ (earlierHandlerCalls.load(), 0) << "the earlier handlers ran while the watcher was there";
}

TEST_F (SignalWatcherTest, TheEarlierHandlersAreBackAfterTheWatcher)
{
    {
        SignalWatcher watcher ([] (int) {});
        ASSERT_TRUE (watcher.isWatching());
    }

    std::raise (SIGINT);
    std::raise (SIGTERM);
    EXPECT_EQ (earlierHandlerCalls.load(), 2);
}
