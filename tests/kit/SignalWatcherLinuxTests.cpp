#include "kit/util/SignalWatcher.h"
#include "ui/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
/// The signals whose handling the watcher changes while it exists.
constexpr int watchedSignals[] = { SIGINT, SIGTERM, SIGHUP, SIGPIPE };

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

/// The disposition of a signal now: its handler, SIG_DFL or SIG_IGN.
void (*dispositionOf (int signalNumber)) (int)
{
    struct sigaction now {};
    ::sigaction (signalNumber, nullptr, &now);
    return now.sa_handler;
}

/// Puts a counting handler on the watched signals for the test, and the default ones back after it.
class SignalWatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        earlierHandlerCalls = 0;

        for (auto signalNumber : watchedSignals)
            std::signal (signalNumber, countEarlierHandlerCall);
    }

    void TearDown() override
    {
        for (auto signalNumber : watchedSignals)
            std::signal (signalNumber, SIG_DFL);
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
        std::raise (SIGHUP);
        std::thread ([] { std::raise (SIGTERM); }).join();
        std::thread ([] { std::raise (SIGINT); }).join();
        std::thread ([] { std::raise (SIGHUP); }).join();

        ASSERT_TRUE (pumpUntil ([&] { return received.size() >= 6; }, 10000))
            << received.size() << " of 6 signals reached the callback";
    }

    const int expected[] = { SIGINT, SIGTERM, SIGHUP, SIGTERM, SIGINT, SIGHUP };
    ASSERT_EQ (received.size(), 6u);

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

        for (auto signalNumber : watchedSignals)
            EXPECT_NE (dispositionOf (signalNumber), countEarlierHandlerCall) << signalNumber;
    }

    for (auto signalNumber : watchedSignals)
    {
        EXPECT_EQ (dispositionOf (signalNumber), countEarlierHandlerCall) << signalNumber;
        std::raise (signalNumber);
    }

    EXPECT_EQ (earlierHandlerCalls.load(), 4);
}

TEST_F (SignalWatcherTest, AWriteIntoAPipeNobodyReadsFailsInsteadOfEndingTheProcess)
{
    std::vector<int> received;

    {
        SignalWatcher watcher ([&] (int signalNumber) { received.push_back (signalNumber); });
        ASSERT_TRUE (watcher.isWatching());
        ASSERT_EQ (dispositionOf (SIGPIPE), SIG_IGN);

        int fds[2];
        ASSERT_EQ (::pipe2 (fds, O_CLOEXEC), 0);
        ::close (fds[0]);

        // The default disposition would end the test process here.
        const char byte = 'x';
        errno = 0;
        EXPECT_EQ (::write (fds[1], &byte, 1), -1);
        EXPECT_EQ (errno, EPIPE);
        ::close (fds[1]);

        std::raise (SIGPIPE);
        std::raise (SIGTERM); // a marker: everything raised before it has been handled once it arrives

        ASSERT_TRUE (pumpUntil ([&] { return ! received.empty(); }, 10000));
    }

    EXPECT_EQ (received, std::vector<int> { SIGTERM }) << "SIGPIPE reached the callback";
    EXPECT_EQ (earlierHandlerCalls.load(), 0);
}

TEST_F (SignalWatcherTest, AnIgnoredHangupStaysIgnored)
{
    // As a program started with nohup finds it.
    std::signal (SIGHUP, SIG_IGN);
    std::vector<int> received;

    {
        SignalWatcher watcher ([&] (int signalNumber) { received.push_back (signalNumber); });
        ASSERT_TRUE (watcher.isWatching());
        EXPECT_EQ (dispositionOf (SIGHUP), SIG_IGN);

        std::raise (SIGHUP);
        std::raise (SIGINT); // the marker

        ASSERT_TRUE (pumpUntil ([&] { return ! received.empty(); }, 10000));
    }

    EXPECT_EQ (received, std::vector<int> { SIGINT }) << "the ignored hangup reached the callback";
    EXPECT_EQ (dispositionOf (SIGHUP), SIG_IGN);
}
