// A large image's copy on Linux: a memfd that nothing can change once it is sealed, not even
// through its /proc entry, and of which only a read-only mapping remains.

#include "update/SealedCopy.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{

/// The descriptor numbers of this process's memfds named `name`.
std::vector<int> memfdsNamed (const std::string& name)
{
    std::vector<int> found;

    for (const auto& entry : juce::File ("/proc/self/fd").findChildFiles (juce::File::findFiles, false))
    {
        char target[256] {};
        const auto n = ::readlink (entry.getFullPathName().toRawUTF8(), target, sizeof (target) - 1);

        if (n > 0 && std::string (target, (size_t) n).rfind ("/memfd:" + name, 0) == 0)
            found.push_back (entry.getFileName().getIntValue());
    }

    return found;
}

} // namespace

TEST (SealedCopy, OnceSealedNothingCanChangeIt)
{
    const auto before = memfdsNamed ("device-updater-image");
    SealedCopy copy (1 << 20);
    ASSERT_TRUE (copy.isAllocated());
    ASSERT_NE (copy.writable(), nullptr);
    std::memset (copy.writable(), 0xA5, 1 << 20);
    EXPECT_EQ (copy.data(), nullptr) << "no bytes before the seal";
    ASSERT_TRUE (copy.seal());

    EXPECT_EQ (copy.writable(), nullptr);
    ASSERT_NE (copy.data(), nullptr);
    EXPECT_EQ (copy.data()[0], 0xA5);
    EXPECT_EQ (copy.data()[(1 << 20) - 1], 0xA5);

    auto fds = memfdsNamed ("device-updater-image");
    ASSERT_EQ (fds.size(), before.size() + 1);
    const auto fd = fds.back();

    EXPECT_EQ (::fcntl (fd, F_GET_SEALS) & (F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL),
               F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);

    // Another program of the same user could open it by its /proc entry: it still cannot write.
    const auto other = ::open (("/proc/self/fd/" + std::to_string (fd)).c_str(), O_RDWR);
    ASSERT_GE (other, 0);
    const char byte = 0;
    EXPECT_EQ (::pwrite (other, &byte, 1, 0), -1);
    EXPECT_EQ (errno, EPERM);
    EXPECT_NE (::ftruncate (other, 10), 0);
    ::close (other);
    EXPECT_EQ (copy.data()[0], 0xA5);
}
