// Opening a file by its name for reading: a regular file opens, nothing else does, and what is
// read is held to the caller's bound.

#include "kit/util/RegularFile.h"
#include "update/ImageFiles.h"

#include <gtest/gtest.h>

TEST (RegularFile, ARegularFileOpensAndIsReadWithinItsBound)
{
    testsupport::TempFolder folder;
    const std::string text = "untrusted comment: a key\nRWQ...\n";
    ASSERT_TRUE (folder.file ("key.pub").replaceWithData (text.data(), text.size()));

    auto file = RegularFile::open (folder.file ("key.pub"));
    ASSERT_TRUE (file.isOpen()) << file.getProblem();
    EXPECT_EQ (file.getSize(), (juce::int64) text.size());
    const auto bytes = file.readAll (4096);
    ASSERT_TRUE (bytes.has_value()) << file.getProblem();
    EXPECT_EQ (*bytes, text);

    auto again = RegularFile::open (folder.file ("key.pub"));
    EXPECT_FALSE (again.readAll (text.size() - 1).has_value()) << "one byte over the bound";
    EXPECT_TRUE (again.getProblem().contains ("larger than")) << again.getProblem();

    auto exactly = RegularFile::open (folder.file ("key.pub"));
    EXPECT_TRUE (exactly.readAll (text.size()).has_value()) << "a file of exactly the bound";
}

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
        EXPECT_EQ (file.read (nullptr, 0), -1);
    }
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
    EXPECT_EQ (RegularFile::identityOf (folder.file ("missing")), std::nullopt);
    EXPECT_EQ (RegularFile::whyNotRegular (folder.file ("a.raw")), "");
    EXPECT_EQ (RegularFile::whyNotRegular (folder.file ("missing")), "");
}
