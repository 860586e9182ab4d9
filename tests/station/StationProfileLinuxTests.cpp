// A station profile named by a pipe or a device is refused before it is opened.

#include "station/StationProfile.h"
#include "update/ImageFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST (StationProfileLinux, APipeOrADeviceIsRefusedWithoutBeingRead)
{
    testsupport::TempFolder folder;
    const auto fifo = folder.file ("line.profile");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto link = folder.file ("zero.profile");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (link, true));

    for (const auto& file : { fifo, juce::File ("/dev/zero"), link })
    {
        SCOPED_TRACE (file.getFullPathName());
        const auto refused = StationProfile::load (file);   // a read would wait for ever or never end
        EXPECT_FALSE (refused.profile.has_value());
        EXPECT_TRUE (refused.problem.contains ("is not a regular file")) << refused.problem;
    }
}
