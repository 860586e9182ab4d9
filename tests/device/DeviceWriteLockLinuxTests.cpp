// The device lock on Linux: on the node of a real device, in a lock file every user can open
// for a path that names no file, and the same for two users.

#include "device/DeviceWriteLock.h"
#include "update/ImageFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using Result = DeviceWriteLock::Result;

/// Sets an environment variable (or unsets it, for nullopt) and puts the earlier value back
/// at the end.
class ScopedVariable final
{
public:
    ScopedVariable (const char* nameToSet, const std::optional<juce::String>& value) : name (nameToSet)
    {
        // Copied into a string, because the pointer from getenv may no longer hold the old value
        // after setenv.
        if (const char* earlier = std::getenv (name))
            saved = earlier;

        // The last argument of setenv, 1, replaces a value that is already there.
        if (value)
            ::setenv (name, value->toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }

    // A variable that did not exist before is removed again, not left empty. Nested objects undo
    // their changes in reverse order, so an inner one gives back the value of the outer.
    ~ScopedVariable()
    {
        if (saved)
            ::setenv (name, saved->c_str(), 1);
        else
            ::unsetenv (name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name;
    std::optional<std::string> saved;
};

/// Whether another open of `file` could take an exclusive flock right now (and lets it go again).
bool anotherDescriptorCanLock (const juce::File& file)
{
    // A flock belongs to the open file description, so this separate open conflicts with a lock
    // held in the same process. O_NONBLOCK keeps the open of a FIFO without a writer from waiting.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return false;

    // LOCK_NB makes a held lock an immediate failure and not a wait. Closing the descriptor
    // afterwards gives up a lock that was taken.
    const bool locked = ::flock (fd, LOCK_EX | LOCK_NB) == 0;
    ::close (fd);
    return locked;
}

/// A child process that runs as the user "nobody" and tries to lock `path`, then holds what
/// it got until this object goes.
class LockOfAnotherUser final
{
public:
    // Returns once the child has answered or ended, so the other user's attempt is over before the
    // test goes on. A failed pipe or fork leaves the result empty.
    LockOfAnotherUser (const passwd& user, const juce::String& path)
    {
        // The child writes its answer to the first pipe; the second carries no data, and its
        // closing tells the child to end.
        int report[2], release[2];

        if (::pipe (report) != 0 || ::pipe (release) != 0)
            return;

        pid = ::fork();

        // The child closes its copy of the parent's release end; with that copy open, its read
        // would never see the end of the pipe.
        if (pid == 0)
        {
            ::close (report[0]);
            ::close (release[1]);
            char answer = 'x'; // the rights could not be dropped

            // The order matters: once setuid has given up root, the process may no longer change
            // its groups.
            if (::setgroups (0, nullptr) == 0 && ::setgid (user.pw_gid) == 0 && ::setuid (user.pw_uid) == 0)
            {
                // The lock is made only after the rights are dropped, so files are opened or
                // created as the other user. It is held while the read below waits, and goes when
                // the process ends, since _exit runs no destructors.
                const DeviceWriteLock lock (path);
                // The result travels as one digit, '0' to '2', which the parent turns back into
                // the enumerator.
                answer = (char) ('0' + (int) lock.getResult());
                (void) ! ::write (report[1], &answer, 1);
                (void) ! ::read (release[0], &answer, 1); // returns when the parent closes its end
                ::_exit (0);
            }

            (void) ! ::write (report[1], &answer, 1);
            ::_exit (1);
        }

        ::close (report[1]);
        ::close (release[0]);
        // Kept open for the life of the object, as closing it frees the child. The parent has
        // closed its own write end of the report pipe, so a child that dies silently ends the read
        // below and does not hang it.
        releaseEnd = release[1];

        char answer = 0;

        // The 'x' of a child that could not change its user lies outside '0' to '2' and leaves the
        // result empty.
        if (pid > 0 && ::read (report[0], &answer, 1) == 1 && answer >= '0' && answer <= '2')
            result = (Result) (answer - '0');

        ::close (report[0]);
    }

    // Closes first and waits second: the child ends only when the pipe closes, so the other order
    // would wait forever. After the wait the child is gone, and its lock with it.
    ~LockOfAnotherUser()
    {
        if (releaseEnd >= 0)
            ::close (releaseEnd);

        if (pid > 0)
            ::waitpid (pid, nullptr, 0);
    }

    /// What the other user's lock got; nullopt when the child could not run as that user.
    std::optional<Result> result;

private:
    pid_t pid = -1;
    int releaseEnd = -1;
};

} // namespace

TEST (DeviceWriteLockOnLinux, ThePathsThatNameNoFileAreLockedInTheMachinesLockFolder)
{
    // Unset for this test, so that a folder from the surrounding environment does not replace the
    // default one.
    const ScopedVariable machine ("DEVICE_UPDATER_LOCK_FOLDER", std::nullopt);

    juce::File expected ("/tmp");

    // The first of these that is a folder wins, so the expected place depends on the machine.
    for (auto* candidate : { "/run/lock", "/var/lock", "/tmp" })
    {
        if (juce::File (candidate).isDirectory())
        {
            expected = juce::File (candidate);
            break;
        }
    }

    // The colon is not kept in a file name: it becomes an underscore and its code in six hex
    // digits, 0x3A giving "_00003a", and the "x" follows.
    EXPECT_EQ (juce::File (DeviceWriteLock::lockObjectFor ("sim:x")),
               expected.getChildFile ("device-updater-sim_00003ax.lock"));
}

TEST (DeviceWriteLockOnLinux, AnUnusableRuntimeFolderChangesNothing)
{
    // The user's own folders play no part: the lock is the device's, for every user.
    for (auto* runtime : { "/nonexistent", "relative/path", "" })
    {
        SCOPED_TRACE (runtime);
        const ScopedVariable unusable ("XDG_RUNTIME_DIR", juce::String (runtime));

        const DeviceWriteLock first ("sim:runtime");
        EXPECT_EQ (first.getResult(), Result::acquired) << first.getProblem();
        // The second lock is a temporary in the same process, and it conflicts with the first like
        // one from another program.
        EXPECT_EQ (DeviceWriteLock ("sim:runtime").getResult(), Result::busy);
    }
}

TEST (DeviceWriteLockOnLinux, TheLockFileIsARegularFileEveryUserCanOpen)
{
    testsupport::TempFolder temp;
    const ScopedVariable folder ("DEVICE_UPDATER_LOCK_FOLDER", temp.file ({}).getFullPathName());
    const auto file = juce::File (DeviceWriteLock::lockObjectFor ("sim:mode"));
    ASSERT_EQ (file.getParentDirectory(), temp.file ({}));

    // With this mask a file created with mode 0666 would end up as 0600, so the check below shows
    // that the mode does not depend on the user's umask. The mask belongs to the whole process and
    // is put back before an assertion can leave the test.
    const auto earlierMask = ::umask (077);
    const DeviceWriteLock lock ("sim:mode");
    ::umask (earlierMask);

    ASSERT_EQ (lock.getResult(), Result::acquired) << lock.getProblem();
    struct stat info {};
    // lstat looks at the name itself, so a link to a regular file would not pass as one.
    ASSERT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISREG (info.st_mode));
    EXPECT_EQ (info.st_mode & 0777, 0666u) << "another user's program could not open it";
    EXPECT_FALSE (anotherDescriptorCanLock (file));
}

TEST (DeviceWriteLockOnLinux, WhatCannotBeLockedIsUnavailableAndSaysWhy)
{
    testsupport::TempFolder temp;
    const ScopedVariable folder ("DEVICE_UPDATER_LOCK_FOLDER", temp.file ({}).getFullPathName());
    const auto lockFile = [] (const char* path) { return DeviceWriteLock::lockObjectFor (path); };

    ASSERT_TRUE (temp.file ("target").replaceWithText ("x"));
    ASSERT_TRUE (temp.file ("subfolder").createDirectory());
    // The link leads to a file that exists, so the refusal is due to the link and not to a missing
    // target.
    ASSERT_EQ (::symlink (temp.file ("target").getFullPathName().toRawUTF8(), lockFile ("sim:link").toRawUTF8()), 0);
    ASSERT_EQ (::mkfifo (lockFile ("sim:fifo").toRawUTF8(), 0666), 0);
    ASSERT_TRUE (juce::File (lockFile ("sim:folder")).createDirectory());
    ASSERT_EQ (::symlink (temp.file ("gone").getFullPathName().toRawUTF8(), temp.file ("dangling").getFullPathName().toRawUTF8()), 0);

    struct Case
    {
        const char* name;
        juce::String devicePath;
        std::optional<juce::String> lockFolder;   ///< DEVICE_UPDATER_LOCK_FOLDER for the case; nullopt: the folder above
        juce::String named;                        ///< what the problem names
        juce::String reason;                       ///< and the system's reason in it
    };

    // The reasons are pieces of the message, some in the system's own words, such as "symbolic
    // links" from its text for ELOOP. In the last case the problem names the device path and no
    // lock file, because a link stands at that path even though its target is gone.
    const Case cases[] {
        { "a link at the lock file's name", "sim:link", std::nullopt, lockFile ("sim:link"), "symbolic links" },
        { "a FIFO at the lock file's name", "sim:fifo", std::nullopt, lockFile ("sim:fifo"), "not a regular file" },
        { "a folder at the lock file's name", "sim:folder", std::nullopt, lockFile ("sim:folder"), "not a regular file" },
        { "no lock folder", "sim:x", juce::String ("/nonexistent"), "/nonexistent/device-updater-sim_00003ax.lock",
          "No such file or directory" },
        { "a device path that is a dangling link", temp.file ("dangling").getFullPathName(), std::nullopt,
          temp.file ("dangling").getFullPathName(), "No such file or directory" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Filled only for a case with its own folder. It ends with the loop pass, which brings
        // back the temporary folder for the next case.
        std::optional<ScopedVariable> otherFolder;

        if (c.lockFolder)
            otherFolder.emplace ("DEVICE_UPDATER_LOCK_FOLDER", c.lockFolder);

        const DeviceWriteLock lock (c.devicePath);
        EXPECT_EQ (lock.getResult(), Result::unavailable);
        EXPECT_TRUE (lock.getProblem().startsWith (c.named)) << lock.getProblem();
        EXPECT_TRUE (lock.getProblem().contains (c.reason)) << lock.getProblem();
        EXPECT_FALSE (lock.getProblem().endsWithChar ('.')) << "it goes into a sentence";
    }
}

TEST (DeviceWriteLockOnLinux, ADeviceNodeIsLockedOnItself)
{
    // Stand-ins for a hidraw node: a regular file, a FIFO (opened without waiting for a
    // writer), and a link to a node, which the HID layer follows when it opens the path.
    testsupport::TempFolder temp;
    const ScopedVariable folder ("DEVICE_UPDATER_LOCK_FOLDER", temp.file ("locks").getFullPathName());
    // The folder really exists, so a lock file made by mistake would succeed there and be found by
    // the check for it below.
    ASSERT_TRUE (temp.file ("locks").createDirectory());
    ASSERT_TRUE (temp.file ("hidraw7").replaceWithText ({}));
    ASSERT_EQ (::mkfifo (temp.file ("fifo7").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::symlink (temp.file ("hidraw7").getFullPathName().toRawUTF8(), temp.file ("link7").getFullPathName().toRawUTF8()), 0);

    // The path to lock and the file that must end up locked; they differ only for the link.
    struct Case { const char* path; const char* node; };
    const Case cases[] {
        { "hidraw7", "hidraw7" },
        { "fifo7", "fifo7" },
        { "link7", "hidraw7" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        const auto path = temp.file (c.path).getFullPathName();
        const auto node = temp.file (c.node);

        {
            // The lock lives in its own block, so that the check after it sees the node released.
            const DeviceWriteLock lock (path);
            ASSERT_EQ (lock.getResult(), Result::acquired) << lock.getProblem();
            EXPECT_FALSE (anotherDescriptorCanLock (node)) << "a program that locks the node itself is not kept out";
            EXPECT_EQ (DeviceWriteLock (path).getResult(), Result::busy);
            // For "link7" this goes by the name of the target: both names lead to the same file,
            // so they must share one lock.
            EXPECT_EQ (DeviceWriteLock (node.getFullPathName()).getResult(), Result::busy);
            EXPECT_FALSE (juce::File (DeviceWriteLock::lockObjectFor (path)).exists())
                << "a lock file was made for a path that names a file";
        }

        EXPECT_TRUE (anotherDescriptorCanLock (node)) << "released with its holder";
    }
}

TEST (DeviceWriteLockOnLinux, AnotherUserFindsTheDeviceBusy)
{
    // Dropping to another user with setgroups, setgid and setuid needs root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can run a second process as another user to show it";

    // The entry lies in storage of the C library that a later lookup may overwrite, so no other
    // one should come before its last use.
    const auto* nobody = ::getpwnam ("nobody");

    if (nobody == nullptr)
        GTEST_SKIP() << "there is no user 'nobody' to run the second process as";

    // A shared sticky folder like /run/lock, and a node file both users can open.
    testsupport::TempFolder temp;
    const auto shared = temp.file ("lock");
    ASSERT_TRUE (shared.createDirectory());
    // The other user must be able to pass through the temporary folder to reach anything in it.
    ASSERT_EQ (::chmod (temp.file ({}).getFullPathName().toRawUTF8(), 0755), 0);
    // 01777 lets every user create files, while the sticky bit keeps users from removing each
    // other's. chmod sets it exactly, as the umask doesn't apply to it.
    ASSERT_EQ (::chmod (shared.getFullPathName().toRawUTF8(), 01777), 0);
    const ScopedVariable folder ("DEVICE_UPDATER_LOCK_FOLDER", shared.getFullPathName());
    ASSERT_TRUE (temp.file ("hidraw5").replaceWithText ({}));
    ASSERT_EQ (::chmod (temp.file ("hidraw5").getFullPathName().toRawUTF8(), 0666), 0);

    struct Case { juce::String path; bool otherUserFirst; };
    // Both orders are tried, because whoever comes first creates the lock file and owns it. In a
    // sticky folder Linux can refuse to open another user's file with O_CREAT, even for root,
    // depending on fs.protected_regular.
    const Case cases[] {
        { "sim:mine-first", false },
        { "sim:theirs-first", true },     // in a lock file the other user made
        { temp.file ("hidraw5").getFullPathName(), false },
        { temp.file ("hidraw5").getFullPathName(), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path + (c.otherUserFirst ? ", the other user first" : ", this user first"));

        if (c.otherUserFirst)
        {
            // The child already holds its lock when this line is done, so no waiting is needed
            // before the next attempt.
            const LockOfAnotherUser other (*nobody, c.path);
            ASSERT_TRUE (other.result.has_value()) << "the second process could not run as 'nobody'";
            EXPECT_EQ (*other.result, Result::acquired);
            const DeviceWriteLock mine (c.path);
            EXPECT_EQ (mine.getResult(), Result::busy) << mine.getProblem();
        }
        else
        {
            const DeviceWriteLock mine (c.path);
            ASSERT_EQ (mine.getResult(), Result::acquired) << mine.getProblem();
            const LockOfAnotherUser other (*nobody, c.path);
            ASSERT_TRUE (other.result.has_value()) << "the second process could not run as 'nobody'";
            EXPECT_EQ (*other.result, Result::busy);
        }

        // Both holders went with the block above, and the child's destructor waited for its end,
        // so the lock must be free by now.
        EXPECT_EQ (DeviceWriteLock (c.path).getResult(), Result::acquired) << "released when its holder went";
    }
}
