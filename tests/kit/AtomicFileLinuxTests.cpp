// What AtomicFile never replaces on Linux, and that a write stopped by a signal leaves nothing.

#include "kit/util/AtomicFile.h"
#include "update/ImageFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// A folder's listing order is not fixed, so the names are sorted for comparison. Hidden entries
// are not filtered out, so a leftover temporary file shows up whatever its name.
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (entry.getFileName());

    names.sort (false);
    return names;
}

} // namespace

TEST (AtomicFileLinux, OnlyARegularFileIsEverReplaced)
{
    testsupport::TempFolder folder;
    ASSERT_EQ (::mkfifo (folder.file ("fifo.bin").getFullPathName().toRawUTF8(), 0600), 0);
    // The link leads to a real device, so a write that followed it would reach /dev/null instead
    // of failing.
    ASSERT_EQ (::symlink ("/dev/null", folder.file ("null.bin").getFullPathName().toRawUTF8()), 0);

    struct Case { const char* name; const char* file; const char* problem; };

    const Case cases[] {
        { "a FIFO",              "fifo.bin", "it is a FIFO (named pipe), not a file, which is never replaced" },
        { "a link to /dev/null", "null.bin", "it is a symbolic link, which is never replaced" },
    };

    for (auto& test : cases)
    {
        SCOPED_TRACE (test.name);
        // Replacing is allowed explicitly, so the refusal comes from the kind of the entry and not
        // from its mere existence.
        const auto result = AtomicFile::write (folder.file (test.file), "image", AtomicFile::Access::usual, AtomicFile::Existing::replace);
        EXPECT_EQ (result.getErrorMessage(), test.problem);
    }

    struct stat info {};
    // lstat looks at the entry itself without following a link. /dev/null below is checked with
    // its real path, to show that the link's target is still a character device.
    ASSERT_EQ (::lstat (folder.file ("fifo.bin").getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
    ASSERT_EQ (::stat ("/dev/null", &info), 0);
    EXPECT_TRUE (S_ISCHR (info.st_mode));
    // "x" is never created; it only serves to reach the folder. Finding just the two entries also
    // shows that the refused writes left no temporary file.
    EXPECT_EQ (namesIn (folder.file ("x").getParentDirectory()), juce::StringArray ({ "fifo.bin", "null.bin" }));
}

TEST (AtomicFileLinux, ADeviceNodeIsNeverReplacedEvenByRoot)
{
    // mknod for a device needs privileges that an ordinary user lacks, so the test is reported as
    // skipped there and not as failed.
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a device node needs root; the FIFO and link cases cover the check for others";

    testsupport::TempFolder folder;
    const auto node = folder.file ("null");

    // A private node like /dev/null (char 1,3) in the test's own folder: /dev/null itself is never at stake.
    ASSERT_EQ (::mknod (node.getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev (1, 3)), 0);

    const auto result = AtomicFile::write (node, "image", AtomicFile::Access::usual, AtomicFile::Existing::replace);
    EXPECT_EQ (result.getErrorMessage(), "it is a character device, not a file, which is never replaced");

    struct stat info {};
    // The refusal message alone would not show that the node survived, so the entry's type is
    // checked again after the call.
    ASSERT_EQ (::lstat (node.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISCHR (info.st_mode));
}

TEST (AtomicFileLinux, AWriteStoppedBySignalLeavesNothing)
{
    testsupport::TempFolder folder;
    const auto target = folder.file ("image.bin");
    target.replaceWithText ("old image");

    // The pipe carries one byte from child to parent, which tells the parent that the data is
    // written. Without it the signal could arrive before there was anything to clean up.
    int ready[2];
    ASSERT_EQ (::pipe (ready), 0);
    const auto child = ::fork();
    ASSERT_GE (child, 0);

    // The child stays in this block until it is killed. It must not return into the test, or it
    // would run the rest of it and delete the folder the parent still uses.
    if (child == 0)
    {
        // Half an image is written, then the child waits to be stopped.
        AtomicFile::Pending pending (target, AtomicFile::Access::usual, AtomicFile::Existing::replace);
        const std::string half (65536, 'n');
        // A failed append is reported to the parent as 'n', since a check failing in the child
        // would not be seen by the parent's test run.
        const char done = pending.append (half.data(), half.size()) ? 'y' : 'n';
        [[maybe_unused]] auto written = ::write (ready[1], &done, 1);

        for (;;)
            ::pause();
    }

    ::close (ready[1]);
    char done = 0;
    // Blocks until the child has reported. The parent's own write end is closed by now, so a child
    // that died early gives end of file (0) here instead of an endless wait.
    ASSERT_EQ (::read (ready[0], &done, 1), 1);
    ::close (ready[0]);
    EXPECT_EQ (done, 'y');

    ::kill (child, SIGTERM);
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    // SIGTERM ends the child without running destructors, so the clean folder below cannot be the
    // work of Pending's destructor.
    EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGTERM);

    EXPECT_EQ (namesIn (folder.file ("x").getParentDirectory()), juce::StringArray ({ "image.bin" })) << "no partial file, hidden or not";
    EXPECT_EQ (target.loadFileAsString(), "old image");
}
