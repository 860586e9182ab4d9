// The command launcher on Windows: WinExec starts what the line names, or reports that it
// could not.

#include "Eventually.h"
#include "FreshFolder.h"
#include "kit/util/CommandLauncher.h"

#include <gtest/gtest.h>

TEST (CommandLauncherOnWindows, StartsAProgramOfTheSystemAndRefusesWhatCannotStart)
{
    // In a folder of this test's own: a free name in the shared temporary folder could be
    // taken by another test process before the started program writes it.
    const auto folder = testsupport::makeFreshFolder ("CommandLauncherTest");
    const auto marker = folder.getChildFile ("launched.txt");

    EXPECT_TRUE (runCommand ("cmd.exe /c echo started> \"" + marker.getFullPathName() + "\""));

    EXPECT_TRUE (eventually ([&] { return marker.existsAsFile(); })) << "the started program never ran";
    folder.deleteRecursively();

    EXPECT_FALSE (runCommand ({}));
    EXPECT_FALSE (runCommand ("   "));
    EXPECT_FALSE (runCommand ("no-such-program-of-device-updater.exe"));
}
