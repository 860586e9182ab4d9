#include "station/ExitCode.h"
#include "cli/Subcommands.h"

#include <gtest/gtest.h>

// On Linux a command is interrupted by signals, and the help says which.
TEST (CommandLineHelpLinux, InterruptionNamesTheSignals)
{
    const auto help = helpText (subcommands());

    EXPECT_TRUE (help.contains ("  130  interrupted by SIGINT or SIGTERM\n")) << help;
}
