// What RegularFile refuses on Linux: FIFOs (never waited for), devices, links to nothing.

#include "kit/util/RegularFile.h"
#include "update/ImageFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Opening a FIFO for reading normally blocks until a writer appears, and /dev/zero never reports
// an end, so a wrong answer here could hang instead of failing.
TEST (RegularFileLinux, WhatIsNoRegularFileIsRefusedAtOnceAndNeverRead)
{
    testsupport::TempFolder folder;
    const auto fifo = folder.file ("policy");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::symlink ("/dev/zero", folder.file ("zero.pub").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (fifo.getFullPathName().toRawUTF8(), folder.file ("fifo-link").getFullPathName().toRawUTF8()), 0);
    // symlink() does not check its target, so a link to nothing can be made directly.
    ASSERT_EQ (::symlink ("/nonexistent/vendor.pub", folder.file ("gone.pub").getFullPathName().toRawUTF8()), 0);

    struct Case { const char* name; juce::File file; const char* problem; RegularFile::Reason reason; };
    constexpr auto notRegular = RegularFile::Reason::notRegular;

    const Case cases[] {
        { "a FIFO nobody writes into",   fifo,                        "it is a FIFO (named pipe), not a file", notRegular },
        { "a link to a FIFO",            folder.file ("fifo-link"),   "it is a FIFO (named pipe), not a file", notRegular },
        { "/dev/zero",                   juce::File ("/dev/zero"),    "it is a character device, not a file",  notRegular },
        { "a link to /dev/zero",         folder.file ("zero.pub"),    "it is a character device, not a file",  notRegular },
        { "/dev/null",                   juce::File ("/dev/null"),    "it is a character device, not a file",  notRegular },
        { "a link to nothing",           folder.file ("gone.pub"),    "it is a link to nothing (/nonexistent/vendor.pub)",
          RegularFile::Reason::missing },
    };

    for (auto& test : cases)
    {
        SCOPED_TRACE (test.name);
        auto file = RegularFile::open (test.file);
        // The link to nothing is refused too, although its reason is missing: the name exists,
        // unlike a name with nothing behind it, which gives State::absent.
        EXPECT_EQ (file.getState(), RegularFile::State::refused);
        EXPECT_EQ (file.getProblem(), test.problem);
        EXPECT_EQ (file.getReason(), test.reason);
        EXPECT_FALSE (file.readAll (1 << 20).has_value());
    }

    EXPECT_EQ (RegularFile::whyNotRegular (fifo), "it is a FIFO (named pipe), not a file");
    // Asked by name, whyNotRegular judges the link itself, whereas open() above followed the same
    // link and reported the device behind it.
    EXPECT_EQ (RegularFile::whyNotRegular (folder.file ("zero.pub")), "it is a symbolic link") << "links are not followed";

    // This overload takes a descriptor that is already open. Write-only access is enough, because
    // the kind of file is asked for and nothing is read.
    const auto fd = ::open ("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE (fd, 0);
    EXPECT_EQ (RegularFile::whyNotRegular (static_cast<std::intptr_t> (fd)), "it is a character device, not a file");
    ::close (fd);
}

TEST (RegularFileLinux, AFileThatGrowsWhileReadIsHeldToTheBound)
{
    testsupport::TempFolder folder;
    const auto path = folder.file ("growing.minisig");
    path.replaceWithText ("12345678");

    auto file = RegularFile::open (path);
    ASSERT_TRUE (file.isOpen());

    // It grows past the bound after it was opened, as a file another program appends to.
    path.appendText (juce::String::repeatedString ("x", 100));

    // The file had 8 bytes when opened, well under 64, and has 108 now. A check against the size
    // at opening alone would let this pass, so the bound has to hold at the time of reading.
    EXPECT_FALSE (file.readAll (64).has_value());
    EXPECT_TRUE (file.getProblem().contains ("larger than 64 bytes")) << file.getProblem();
}

// Identity belongs to the file, not to its name. The hard link is a second name for the same file,
// and identityOf follows the symbolic link to its target, unlike whyNotRegular.
TEST (RegularFileLinux, AHardLinkAndASymbolicLinkLeadToTheSameIdentity)
{
    testsupport::TempFolder folder;
    const auto raw = folder.file ("firmware.raw");
    raw.replaceWithText ("raw");
    ASSERT_EQ (::link (raw.getFullPathName().toRawUTF8(), folder.file ("hard.raw").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (raw.getFullPathName().toRawUTF8(), folder.file ("soft.raw").getFullPathName().toRawUTF8()), 0);

    const auto opened = RegularFile::open (raw);
    ASSERT_TRUE (opened.isOpen());
    EXPECT_EQ (RegularFile::identityOf (folder.file ("hard.raw")), opened.getIdentity());
    EXPECT_EQ (RegularFile::identityOf (folder.file ("soft.raw")), opened.getIdentity());
}
