// The image file opened by its name: regular files only, and never more read than the size
// it had when it was opened.

#include "update/ImageFile.h"
#include "update/ImageFiles.h"

#include <gtest/gtest.h>

TEST (ImageFile, OpensOnlyARegularFileAndSaysWhyNot)
{
    testsupport::TempFolder folder;
    // A hundred bytes, so that a size of 100 can only come from the opened file and not from the 0
    // expected of a refused one.
    const auto path = folder.write ("image.bin", std::vector<std::uint8_t> (100, 7));
    // Without a real folder here the folder case would look up a name that does not exist, and
    // "missing" would hide what it tests.
    ASSERT_TRUE (folder.file ("folder").createDirectory());

    struct Case { const char* name; juce::String path; ImageFile::Problem problem; };
    const Case cases[] {
        { "a regular file", path, ImageFile::Problem::none },
        { "missing", folder.file ("none.bin").getFullPathName(), ImageFile::Problem::missing },
        { "in a missing folder", folder.file ("none/image.bin").getFullPathName(), ImageFile::Problem::missing },
        { "a folder", folder.file ("folder").getFullPathName(), ImageFile::Problem::folder },
        { "no name", {}, ImageFile::Problem::missing },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ImageFile file (c.path);
        EXPECT_EQ (file.getProblem(), c.problem);
        EXPECT_EQ (file.isOpen(), c.problem == ImageFile::Problem::none);
        // A name that is refused still answers with a size, and it is 0.
        EXPECT_EQ (file.getSize(), c.problem == ImageFile::Problem::none ? 100 : 0);
    }
}

TEST (ImageFile, ReadsNoMoreThanTheSizeItHadWhenOpened)
{
    testsupport::TempFolder folder;
    std::vector<std::uint8_t> bytes (1000);

    // The values repeat only after 256 bytes (7 is odd), so a read that started at a slightly
    // wrong offset would not compare equal.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t> (i * 7);

    const auto path = folder.write ("image.bin", bytes);
    ImageFile file (path);
    ASSERT_TRUE (file.isOpen());

    // The file grows after it was opened: what was appended is not read.
    {
        // The inner block closes the stream, so the ten bytes are in the file before the first
        // read.
        juce::FileOutputStream out { juce::File (path) };
        ASSERT_TRUE (out.openedOk());
        out.setPosition (1000);
        out.write ("more bytes", 10);
    }

    // The buffer has room for all 1010 bytes now in the file, so only the size kept from the
    // opening can hold the read at 1000.
    std::vector<std::uint8_t> got (2000, 0);
    EXPECT_EQ (file.readAt (0, got.data(), 2000), 1000);
    EXPECT_TRUE (std::equal (bytes.begin(), bytes.end(), got.begin()));
    // From 990 only 10 of the 100 bytes asked for lie below the size at opening.
    EXPECT_EQ (file.readAt (990, got.data(), 100), 10);
    EXPECT_EQ (file.readAt (1000, got.data(), 100), 0);
    EXPECT_EQ (file.readAt (5000, got.data(), 100), 0);
    // An offset below zero is an error (-1), unlike one at or past the end, which reads 0 bytes.
    EXPECT_EQ (file.readAt (-1, got.data(), 100), -1);
}
