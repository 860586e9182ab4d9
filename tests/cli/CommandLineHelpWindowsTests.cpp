#include "station/ExitCode.h"
#include "cli/Subcommands.h"

#include <gtest/gtest.h>

// A Windows console has no signals to send: the help names what its user does instead.
TEST (CommandLineHelpWindows, InterruptionNamesTheConsoleKeysNotSignals)
{
    const auto help = helpText (subcommands());

    EXPECT_TRUE (help.contains ("  130  interrupted by Ctrl+C, Ctrl+Break or the closing of the console\n")) << help;
    EXPECT_FALSE (help.contains ("SIGINT")) << help;
    EXPECT_FALSE (help.contains ("SIGTERM")) << help;
}
