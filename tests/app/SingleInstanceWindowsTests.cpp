// One program per user session on Windows: the lock file's LockFileEx lock and the message
// window that later starts post to.

#include "app/SingleInstanceStart.h"
#include "ui/MessageLoop.h"
#include "FreshFolder.h"

#include <gtest/gtest.h>

namespace
{
using testsupport::Start;

// The fixture only names `folder` below the fresh root and leaves making it to the first start.
// `root` has to be declared first, because `folder` is initialised from it.
class SingleInstanceOnWindows : public ::testing::Test
{
protected:
    // The starts are locals of the test bodies, so they are gone before their lock file is deleted
    // here.
    void TearDown() override    { root.deleteRecursively(); }

    const juce::File root { testsupport::makeFreshFolder ("SingleInstanceTest") };
    const juce::File folder { root.getChildFile ("device-updater") };
};
} // namespace

TEST_F (SingleInstanceOnWindows, LaterStartsAreHeardByTheFirstOnly)
{
    Start first (folder);
    ASSERT_TRUE (first.instance.isFirst());
    EXPECT_TRUE (first.instance.isListening());
    EXPECT_TRUE (folder.getChildFile ("instance.lock").existsAsFile());

    for (int i = 1; i <= 3; ++i)
    {
        SCOPED_TRACE (i);
        Start later (folder);
        EXPECT_FALSE (later.instance.isFirst());
        EXPECT_TRUE (later.instance.hasNotifiedFirst());
        // The count adds up over the turns: with i = 2 it has to stand at exactly 2, and a start
        // heard twice would skip past that and use up the wait.
        EXPECT_TRUE (pumpUntil ([&] { return first.laterStarts == i; }, 10000)) << "the first start did not hear it";
        EXPECT_EQ (later.laterStarts, 0);
    }

    // Another session's folder has a first start of its own.
    Start elsewhere (root.getChildFile ("other-session"));
    EXPECT_TRUE (elsewhere.instance.isFirst());
    EXPECT_EQ (first.laterStarts, 3);
}

TEST_F (SingleInstanceOnWindows, AFirstStartThatEndedLeavesTheWayFree)
{
    {
        // The end of this block destroys the start, as an orderly end of the program would.
        Start ended (folder);
        ASSERT_TRUE (ended.instance.isFirst());
    }

    Start next (folder);
    EXPECT_TRUE (next.instance.isFirst());
    EXPECT_TRUE (next.instance.isListening());
}

TEST (SingleInstanceFolderOnWindows, TheUsersLocalApplicationData)
{
    const auto localAppData = juce::SystemStats::getEnvironmentVariable ("LOCALAPPDATA", {});
    // Checked first, because juce::File expects an absolute path.
    ASSERT_TRUE (juce::File::isAbsolutePath (localAppData));
    EXPECT_EQ (SingleInstance::defaultFolder(), juce::File (localAppData).getChildFile ("device-updater"));
}
