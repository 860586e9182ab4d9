// What trust/ does differently on Linux: the folders of trusted keys, file modes, links.

#include "kit/util/AtomicFile.h"
#include "trust/MinisignSecretKey.h"
#include "trust/TrustedKeyFolders.h"
#include "trust/TrustedKeys.h"
#include "update/ImageFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

/// Sets (or, with nothing, unsets) an environment variable until the object goes.
class ScopedVariable final
{
public:
    // The old value is copied into a string before the variable changes, because setenv may
    // overwrite or free what getenv pointed to. The name is kept as a bare pointer, so it must
    // outlive the object; the string literals passed in these tests do.
    ScopedVariable (const char* variableName, std::optional<std::string> value) : name (variableName)
    {
        if (const auto* old = std::getenv (name))
            previous = old;

        if (value)
            ::setenv (name, value->c_str(), 1);
        else
            ::unsetenv (name);
    }

    ~ScopedVariable()
    {
        if (previous)
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

private:
    const char* name;
    // Holding nothing means the variable was not set, which differs from set but empty: the
    // destructor then unsets it again.
    std::optional<std::string> previous;
};

mode_t modeOf (const juce::File& file)
{
    // The mask drops the file type and keeps the permission bits: a regular file with st_mode
    // 0100600 gives 0600. If stat fails the result is 0, which equals none of the modes expected
    // below, so a missing file fails the comparison.
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

} // namespace

// An absolute XDG_CONFIG_HOME is used as it stands; unset, empty or relative, it gives way to
// .config under HOME. HOME is fixed for the whole test so that the fallback path is known.
TEST (TrustedKeyFoldersLinux, TheSystemFolderThenTheUsersConfigFolder)
{
    const ScopedVariable home ("HOME", "/home/signer");

    struct Case { const char* name; std::optional<std::string> configHome; const char* userFolder; };

    const Case cases[] = {
        { "XDG_CONFIG_HOME set", "/srv/config", "/srv/config/device-updater/trusted-keys" },
        { "XDG_CONFIG_HOME unset", std::nullopt, "/home/signer/.config/device-updater/trusted-keys" },
        { "XDG_CONFIG_HOME empty", "", "/home/signer/.config/device-updater/trusted-keys" },
        { "XDG_CONFIG_HOME relative", "config", "/home/signer/.config/device-updater/trusted-keys" },
    };

    for (auto& test : cases)
    {
        SCOPED_TRACE (test.name);
        // Made anew in each pass, so the value is restored before the next case sets its own.
        const ScopedVariable configHome ("XDG_CONFIG_HOME", test.configHome);
        const auto folders = TrustedKeyFolders::standard();

        ASSERT_EQ (folders.size(), 2u);
        EXPECT_EQ (folders[0].getFullPathName(), "/etc/device-updater/trusted-keys");
        EXPECT_EQ (folders[1].getFullPathName(), test.userFolder);
    }

    EXPECT_EQ (TrustedKeyFolders::systemPolicyFile().getFullPathName(), "/etc/device-updater/policy");
}

TEST (TrustedKeysLinux, ALinkToNothingIsReportedNotSkipped)
{
    testsupport::TempFolder folder;
    const auto key = MinisignSecretKey::generate();
    folder.file ("good.pub").replaceWithText (key->publicKey().toText());
    ASSERT_EQ (::symlink ("/nonexistent/vendor.pub", folder.file ("gone.pub").getFullPathName().toRawUTF8()), 0);

    // The broken link must cost only itself: the good key in the same folder is still loaded, and
    // the link turns up as a problem under its own name, not its target's.
    const auto keys = TrustedKeys::load ({ folder.file ("good.pub").getParentDirectory() });
    ASSERT_EQ (keys.keys().size(), 1u);
    ASSERT_EQ (keys.problems().size(), 1u);
    EXPECT_EQ (keys.problems()[0].file.getFileName(), "gone.pub");
    EXPECT_TRUE (keys.problems()[0].reason.contains ("link to nothing")) << keys.problems()[0].reason;
}

TEST (AtomicFileLinux, OwnerOnlyIs0600WhateverTheUmaskAndUsualFollowsTheUmask)
{
    testsupport::TempFolder folder;
    // The umask belongs to the whole process, so it is put back before the modes are checked. The
    // writes in between use EXPECT, because a failed ASSERT would leave the test with the changed
    // umask still in force. A usual file starts from 0666: umask 0 leaves 0666, and umask 022
    // takes the write bits of group and others, giving 0644.
    const auto previous = ::umask (0);

    EXPECT_TRUE (AtomicFile::write (folder.file ("key.sec"), "secret", AtomicFile::Access::ownerOnly, AtomicFile::Existing::keep).wasOk());
    EXPECT_TRUE (AtomicFile::write (folder.file ("key.pub"), "public", AtomicFile::Access::usual, AtomicFile::Existing::keep).wasOk());
    ::umask (022);
    EXPECT_TRUE (AtomicFile::write (folder.file ("key2.pub"), "public", AtomicFile::Access::usual, AtomicFile::Existing::keep).wasOk());
    ::umask (previous);

    EXPECT_EQ (modeOf (folder.file ("key.sec")), 0600u);
    EXPECT_EQ (modeOf (folder.file ("key.pub")), 0666u);
    EXPECT_EQ (modeOf (folder.file ("key2.pub")), 0644u);

    // A link in the target's place is not followed, and not replaced without leave.
    ASSERT_EQ (::symlink (folder.file ("elsewhere").getFullPathName().toRawUTF8(), folder.file ("link.sec").getFullPathName().toRawUTF8()), 0);
    EXPECT_TRUE (AtomicFile::write (folder.file ("link.sec"), "secret", AtomicFile::Access::ownerOnly, AtomicFile::Existing::keep).failed());
    // A write that followed the link would have created this file.
    EXPECT_FALSE (folder.file ("elsewhere").exists());
}
