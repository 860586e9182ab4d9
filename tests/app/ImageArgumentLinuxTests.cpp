// What the image argument takes on Linux besides plain files: links to them, and never a
// pipe, a socket or a device, which the image reader would wait on.

#include "app/ImageArgument.h"
#include "FreshFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

TEST (ImageArgumentOnLinux, ALinkToAFileCountsSpecialFilesDoNot)
{
    const auto folder = testsupport::makeFreshFolder ("ImageArgumentTest");
    ASSERT_TRUE (folder.isDirectory());
    const auto image = folder.getChildFile ("firmware.bin");
    ASSERT_TRUE (image.replaceWithText ("VEK DFU"));

    const auto link = folder.getChildFile ("latest.bin");
    const auto danglingLink = folder.getChildFile ("gone.bin");
    const auto pipe = folder.getChildFile ("pipe.bin");
    ASSERT_EQ (::symlink (image.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("nowhere.bin", danglingLink.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    struct Case { const char* what; juce::String argument; juce::File expected; };
    const Case cases[] = {
        { "a link to a file",  link.getFullPathName(),         link },
        { "a dangling link",   danglingLink.getFullPathName(), {} },
        { "a named pipe",      pipe.getFullPathName(),         {} },
        { "a device",          "/dev/null",                    {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (ImageArgument::find ({ c.argument }, folder), c.expected);
    }

    folder.deleteRecursively();
}
