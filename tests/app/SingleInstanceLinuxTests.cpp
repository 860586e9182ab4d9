#include "app/SingleInstanceStart.h"
#include "ui/MessageLoop.h"

#include "FreshFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
using testsupport::Start;

/// Leaves a socket file at `file` with nobody listening, as a first start that crashed does.
void leaveStaleSocket (const juce::File& file)
{
    const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE (fd, 0);

    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strcpy (address.sun_path, file.getFullPathName().toRawUTF8());
    ASSERT_EQ (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);
    ::close (fd);
    ASSERT_TRUE (file.exists());
}

class SingleInstanceTest : public ::testing::Test
{
protected:
    void TearDown() override    { emptyRoot(); root.deleteRecursively(); }

    /// Removes what a start left in the root, which itself stays: a folder this test made is
    /// never given up and taken again by name (another test process may take a free name).
    /// JUCE takes a socket file for a folder and cannot delete it: that one goes first.
    void emptyRoot() const
    {
        ::unlink (folder.getChildFile ("instance.socket").getFullPathName().toRawUTF8());

        for (auto& child : root.findChildFiles (juce::File::findFilesAndDirectories, false))
            child.deleteRecursively();
    }

    /// A later start in the same folder: it must find the first and be heard by it.
    void expectSecondStartIsHeardBy (Start& first)
    {
        const auto before = first.laterStarts;
        Start second (folder);

        EXPECT_FALSE (second.instance.isFirst());
        EXPECT_TRUE (second.instance.hasNotifiedFirst());
        EXPECT_TRUE (pumpUntil ([&] { return first.laterStarts == before + 1; }, 10000))
            << "the first start did not hear the second";
        EXPECT_EQ (second.laterStarts, 0) << "only the first start is told";
    }

    const juce::File root { testsupport::makeFreshFolder ("SingleInstanceTest") };
    const juce::File folder { root.getChildFile ("session/device-updater") };
};
} // namespace

TEST_F (SingleInstanceTest, TheFirstStartMakesAPrivateFolderAndHearsEveryLaterStart)
{
    Start first (folder);

    ASSERT_TRUE (first.instance.isFirst());
    EXPECT_TRUE (first.instance.isListening());

    struct stat info {};
    ASSERT_EQ (::stat (folder.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        expectSecondStartIsHeardBy (first);
    }

    // A program with its own folder (another session) is a first start of its own.
    Start elsewhere (root.getChildFile ("other-session"));
    EXPECT_TRUE (elsewhere.instance.isFirst());
}

TEST_F (SingleInstanceTest, WhatAnEarlierFirstStartLeftBehindDoesNotBlockTheNextOne)
{
    struct Case
    {
        const char* what;
        std::function<void()> leaveBehind;
    };

    const Case cases[] = {
        { "nothing",                          [] {} },
        { "a first start that ended",         [this] { Start ended (folder); ASSERT_TRUE (ended.instance.isFirst()); } },
        { "a crashed start's socket",         [this] { folder.createDirectory();
                                                       folder.getChildFile ("instance.lock").create();
                                                       leaveStaleSocket (folder.getChildFile ("instance.socket")); } },
        { "a plain file at the socket's name", [this] { folder.createDirectory();
                                                       folder.getChildFile ("instance.socket").replaceWithText ("x"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        emptyRoot();
        c.leaveBehind();

        Start first (folder);
        ASSERT_TRUE (first.instance.isFirst());
        EXPECT_TRUE (first.instance.isListening());
        expectSecondStartIsHeardBy (first);
    }
}

TEST (SingleInstanceFolder, TheSessionRuntimeFolderElseTheUsersCache)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const char* const saved = std::getenv ("XDG_RUNTIME_DIR");
    const std::string savedValue = saved != nullptr ? saved : "";

    struct Case { const char* runtime; juce::File expected; };
    const Case cases[] = {
        { "/run/user/1234", juce::File ("/run/user/1234/device-updater") },
        { nullptr,          home.getChildFile (".cache/device-updater") },
        { "",               home.getChildFile (".cache/device-updater") },
        { "relative/dir",   home.getChildFile (".cache/device-updater") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.runtime != nullptr ? c.runtime : "(unset)");

        if (c.runtime != nullptr)
            ::setenv ("XDG_RUNTIME_DIR", c.runtime, 1);
        else
            ::unsetenv ("XDG_RUNTIME_DIR");

        EXPECT_EQ (SingleInstance::defaultFolder(), c.expected);
    }

    if (saved != nullptr)
        ::setenv ("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
    else
        ::unsetenv ("XDG_RUNTIME_DIR");
}
