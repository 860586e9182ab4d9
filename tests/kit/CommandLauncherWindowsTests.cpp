// The command launcher on Windows: WinExec starts what the line names, or reports that it
// could not.

#include "Eventually.h"
#include "kit/util/CommandLauncher.h"

#include <gtest/gtest.h>

TEST (CommandLauncherOnWindows, StartsAProgramOfTheSystemAndRefusesWhatCannotStart)
{
    const auto marker = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("launched", ".txt", false);

    EXPECT_TRUE (runCommand ("cmd.exe /c echo started> \"" + marker.getFullPathName() + "\""));

    EXPECT_TRUE (eventually ([&] { return marker.existsAsFile(); })) << "the started program never ran";
    marker.deleteFile();

    EXPECT_FALSE (runCommand ({}));
    EXPECT_FALSE (runCommand ("   "));
    EXPECT_FALSE (runCommand ("no-such-program-of-device-updater.exe"));
}
