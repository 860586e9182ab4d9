// Where the lock files live on Linux, and the folders that are never used.

#include "device/DeviceWriteLock.h"
#include "update/ImageFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

/// Sets XDG_RUNTIME_DIR (or unsets it, for nullopt) and puts the earlier value back at the end.
class RuntimeDirectory final
{
public:
    explicit RuntimeDirectory (const std::optional<juce::String>& value)
    {
        if (const char* earlier = std::getenv ("XDG_RUNTIME_DIR"))
            saved = earlier;

        if (value)
            ::setenv ("XDG_RUNTIME_DIR", value->toRawUTF8(), 1);
        else
            ::unsetenv ("XDG_RUNTIME_DIR");
    }

    ~RuntimeDirectory()
    {
        if (saved)
            ::setenv ("XDG_RUNTIME_DIR", saved->c_str(), 1);
        else
            ::unsetenv ("XDG_RUNTIME_DIR");
    }

private:
    std::optional<std::string> saved;
};

} // namespace

TEST (DeviceWriteLock, TheFolderIsTheUsersRuntimeFolderOrAPrivateOneInTmp)
{
    testsupport::TempFolder temp;
    const auto runtime = temp.file ("run");
    ASSERT_TRUE (runtime.createDirectory());

    {
        const RuntimeDirectory set (runtime.getFullPathName());
        EXPECT_EQ (DeviceWriteLock::lockFolder(), runtime.getChildFile ("device-updater/locks"));
        EXPECT_EQ (DeviceWriteLock ("sim:x").getResult(), DeviceWriteLock::Result::acquired);
    }

    {
        const RuntimeDirectory unset (std::nullopt);
        EXPECT_EQ (DeviceWriteLock::lockFolder().getFullPathName(),
                   "/tmp/device-updater-" + juce::String ((juce::int64) ::getuid()) + "/locks");
    }
}

TEST (DeviceWriteLock, AFolderThatOthersCanWriteIsNeverUsed)
{
    // In a shared /tmp someone else may have made the folder first.
    testsupport::TempFolder temp;
    const auto folder = temp.file ("device-updater");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0777), 0);

    const RuntimeDirectory set (folder.getParentDirectory().getFullPathName());
    EXPECT_EQ (DeviceWriteLock ("sim:x").getResult(), DeviceWriteLock::Result::unavailable);
    EXPECT_FALSE (DeviceWriteLock::lockFileFor ("sim:x").exists());
}
