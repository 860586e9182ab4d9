// std::cout itself over a pipe whose reader has gone, as in `device-updater-cli ... | head -1`.

#include "cli/Console.h"
#include "cli/ProgressWriter.h"
#include "kit/util/SignalWatcher.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <sstream>
#include <unistd.h>

TEST (ConsoleLinux, StandardOutputIntoAPipeNobodyReadsFailsQuietlyWhileASignalWatcherLives)
{
    std::cout << std::flush;
    std::fflush (stdout);

    int fds[2];
    ASSERT_EQ (::pipe2 (fds, O_CLOEXEC), 0);
    ::close (fds[0]);

    const auto savedOut = ::dup (STDOUT_FILENO);
    ASSERT_GE (savedOut, 0);

    bool lostBefore = true, lostAfterFirstLine = false, lostAtTheEnd = false;
    std::ostringstream errors;

    {
        // Ignores SIGPIPE while it lives: with the default disposition the first line would end the process.
        const SignalWatcher watcher ([] (int) {});
        ::dup2 (fds[1], STDOUT_FILENO);

        const Console console (std::cout, errors, false);
        lostBefore = console.outputLost();

        console.line ("device    9527:c157  sim:updater");
        lostAfterFirstLine = console.outputLost();

        console.record (JsonLine ("progress"));
        ProgressWriter progress (std::cout, ProgressWriter::Style::plain);
        progress.start (100);
        progress.update (100);
        progress.finish();
        console.line ("the firmware is written.");
        console.error ("the verdict still reaches the error stream.");
        lostAtTheEnd = console.outputLost();

        // Standard output is the test's own again before SIGPIPE has its default handling back.
        ::dup2 (savedOut, STDOUT_FILENO);
    }

    ::close (savedOut);
    ::close (fds[1]);
    const bool coutFailed = std::cout.fail();
    std::cout.clear();
    std::clearerr (stdout);

    EXPECT_FALSE (lostBefore);
    EXPECT_TRUE (lostAfterFirstLine);
    EXPECT_TRUE (lostAtTheEnd);
    EXPECT_TRUE (coutFailed);
    EXPECT_EQ (errors.str(), "device-updater-cli: the verdict still reaches the error stream.\n");
}
