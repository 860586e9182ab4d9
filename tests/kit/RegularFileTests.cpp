// Opening a file by its name for reading: a regular file opens, nothing else does, and what is
// read is held to the caller's bound and to the size the file had when it was opened.

#include "kit/util/RegularFile.h"
#include "update/ImageFiles.h"

#include <gtest/gtest.h>

#include <array>

TEST (RegularFile, ARegularFileOpensAndIsReadWithinItsBound)
{
    testsupport::TempFolder folder;
    const std::string text = "untrusted comment: a key\nRWQ...\n";
    // Written as raw bytes, so no line-ending conversion can make the size on disk differ from
    // text.size().
    ASSERT_TRUE (folder.file ("key.pub").replaceWithData (text.data(), text.size()));

    auto file = RegularFile::open (folder.file ("key.pub"));
    ASSERT_TRUE (file.isOpen()) << file.getProblem();
    EXPECT_EQ (file.getSize(), (juce::int64) text.size());
    const auto bytes = file.readAll (4096);
    ASSERT_TRUE (bytes.has_value()) << file.getProblem();
    EXPECT_EQ (*bytes, text);

    // Each bound is tried on a newly opened file, so neither the position nor the problem text of
    // an earlier read can affect the result.
    auto again = RegularFile::open (folder.file ("key.pub"));
    EXPECT_FALSE (again.readAll (text.size() - 1).has_value()) << "one byte over the bound";
    EXPECT_TRUE (again.getProblem().contains ("larger than")) << again.getProblem();

    auto exactly = RegularFile::open (folder.file ("key.pub"));
    EXPECT_TRUE (exactly.readAll (text.size()).has_value()) << "a file of exactly the bound";
}

// State::absent means nothing has that name, even when the parent folder is missing as well;
// State::refused means something is there that cannot be opened as a file.
TEST (RegularFile, AbsentAndFoldersAreToldApart)
{
    testsupport::TempFolder folder;
    folder.file ("keys").createDirectory();

    struct Case { const char* name; juce::File file; RegularFile::State state; const char* problem; };

    const Case cases[] {
        { "nothing of that name",   folder.file ("missing.pub"),           RegularFile::State::absent,  "it does not exist" },
        { "a folder of that name",  folder.file ("keys"),                  RegularFile::State::refused, "it is a folder" },
        { "inside a missing folder", folder.file ("none/missing.pub"),     RegularFile::State::absent,  "it does not exist" },
    };

    for (auto& test : cases)
    {
        SCOPED_TRACE (test.name);
        auto file = RegularFile::open (test.file);
        EXPECT_EQ (file.getState(), test.state);
        EXPECT_EQ (file.getProblem(), test.problem);
        EXPECT_FALSE (file.readAll (100).has_value());
        // A file that did not open answers -1 even to a request for zero bytes, so the failure
        // cannot be taken for an end of file.
        EXPECT_EQ (file.read (nullptr, 0), -1);
    }
}

// Here the bound is given to open() itself, so a file that is too large never opens; in the tests
// above it is given to readAll(). An empty name is treated like a missing file.
TEST (RegularFile, WhatKeptAFileFromOpeningIsToldAsAReason)
{
    testsupport::TempFolder folder;
    const auto path = folder.write ("image.bin", std::vector<std::uint8_t> (100, 7));
    ASSERT_TRUE (folder.file ("folder").createDirectory());

    struct Case { const char* name; juce::String path; juce::int64 maxBytes; RegularFile::Reason reason; const char* problem; };
    const Case cases[] {
        { "a regular file",          path,                                           RegularFile::anySize, RegularFile::Reason::none,     "" },
        { "exactly the bound",       path,                                           100,                  RegularFile::Reason::none,     "" },
        { "one byte over the bound", path,                                           99,                   RegularFile::Reason::tooLarge, "it is larger than 99 bytes" },
        { "missing",                 folder.file ("none.bin").getFullPathName(),     RegularFile::anySize, RegularFile::Reason::missing,  "it does not exist" },
        { "in a missing folder",     folder.file ("none/image.bin").getFullPathName(), RegularFile::anySize, RegularFile::Reason::missing, "it does not exist" },
        { "a folder",                folder.file ("folder").getFullPathName(),       RegularFile::anySize, RegularFile::Reason::folder,   "it is a folder" },
        { "no name",                 {},                                             RegularFile::anySize, RegularFile::Reason::missing,  "it does not exist" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto file = RegularFile::open (c.path, c.maxBytes);
        const bool open = c.reason == RegularFile::Reason::none;
        EXPECT_EQ (file.getReason(), c.reason);
        EXPECT_EQ (file.getProblem(), c.problem);
        EXPECT_EQ (file.isOpen(), open);
        // The size is 0 for whatever did not open, even for the 100-byte image refused under a
        // bound of 99.
        EXPECT_EQ (file.getSize(), open ? 100 : 0);

        std::array<char, 10> bytes {};
        EXPECT_EQ (file.readAt (0, bytes.data(), 10), open ? 10 : -1);
    }
}

TEST (RegularFile, ReadAtReadsNoMoreThanTheSizeItHadWhenOpened)
{
    testsupport::TempFolder folder;
    std::vector<std::uint8_t> bytes (1000);

    // The low byte of i * 7 repeats only after 256 steps, so data read from a slightly wrong
    // offset would not match.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t> (i * 7);

    const auto path = folder.write ("image.bin", bytes);
    auto file = RegularFile::open (path);
    ASSERT_TRUE (file.isOpen());

    // The file grows after it was opened: what was appended is not read.
    {
        // The block closes the stream before anything is read, so the ten extra bytes are flushed
        // and the file on disk is 1010 bytes long.
        juce::FileOutputStream out { juce::File (path) };
        ASSERT_TRUE (out.openedOk());
        out.setPosition (1000);
        out.write ("more bytes", 10);
    }

    std::vector<std::uint8_t> got (2000, 0);
    // 2000 bytes are asked for and 1010 exist, but the size at opening caps the result at 1000.
    EXPECT_EQ (file.readAt (0, got.data(), 2000), 1000);
    EXPECT_TRUE (std::equal (bytes.begin(), bytes.end(), got.begin()));
    // A read that crosses the end is cut short: from 990, only 10 of the 100 bytes remain.
    // Starting at or beyond the end gives 0, while a negative position or count is an error and
    // gives -1.
    EXPECT_EQ (file.readAt (990, got.data(), 100), 10);
    EXPECT_EQ (file.readAt (1000, got.data(), 100), 0);
    EXPECT_EQ (file.readAt (5000, got.data(), 100), 0);
    EXPECT_EQ (file.readAt (-1, got.data(), 100), -1);
    EXPECT_EQ (file.readAt (0, got.data(), -1), -1);

    // Positioned reads leave the sequential read where it was: at the start.
    std::array<std::uint8_t, 4> first {};
    EXPECT_EQ (file.read (first.data(), first.size()), 4);
    EXPECT_TRUE (std::equal (first.begin(), first.end(), bytes.begin()));
}

TEST (RegularFile, TwoNamesOfOneFileHaveOneIdentity)
{
    testsupport::TempFolder folder;
    folder.file ("a.raw").replaceWithText ("a");
    folder.file ("b.raw").replaceWithText ("b");

    const auto a = RegularFile::open (folder.file ("a.raw"));
    ASSERT_TRUE (a.isOpen());
    EXPECT_EQ (RegularFile::identityOf (folder.file ("a.raw")), a.getIdentity());
    EXPECT_NE (RegularFile::identityOf (folder.file ("b.raw")), a.getIdentity());
    // A missing file has no identity at all, so it cannot compare equal to a file that was opened.
    EXPECT_EQ (RegularFile::identityOf (folder.file ("missing")), std::nullopt);
    EXPECT_EQ (RegularFile::whyNotRegular (folder.file ("a.raw")), "");
    // An empty answer does not prove that the file exists: a missing name gives the same text as a
    // regular file.
    EXPECT_EQ (RegularFile::whyNotRegular (folder.file ("missing")), "");
}
