// Putting a whole file in place in one step: written, kept, replaced, or failed with nothing left.

#include "kit/util/AtomicFile.h"
#include "update/ImageFiles.h"

#include <gtest/gtest.h>

namespace
{

// Each test gets its own folder, and most end by listing it: the exact list of names shows both
// that the wanted files are there and that no temporary file stayed behind.
class AtomicFileTest : public testing::Test
{
protected:
    /// Every name in the folder, hidden ones too.
    juce::StringArray namesInFolder() const
    {
        juce::StringArray names;

        for (auto& entry : folder.file ("x").getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (entry.getFileName());

        // Sorted because the file system returns entries in no fixed order; the expected lists in
        // the tests are written in this order.
        names.sort (false);
        return names;
    }

    // Writes in a single call with the usual access rights. Tests that need other rights, or that
    // write in pieces, call AtomicFile directly.
    juce::Result put (const juce::String& name, const std::string& text, bool replace)
    {
        return AtomicFile::write (folder.file (name), text, AtomicFile::Access::usual,
                                  replace ? AtomicFile::Existing::replace : AtomicFile::Existing::keep);
    }

    // Compares the whole message, so a test can tell a refusal because of an existing entry from
    // every other failure.
    static bool exists (const juce::Result& result)    { return result.getErrorMessage() == "it exists"; }

    testsupport::TempFolder folder;
};

} // namespace

TEST_F (AtomicFileTest, ANewFileIsWrittenWhole)
{
    // With nothing in the way, keeping and replacing must give the same result. Each round uses
    // its own name so that the second does not meet the first one's file.
    for (bool replace : { false, true })
    {
        const auto name = replace ? "replacing.bin" : "new.bin";
        const auto result = put (name, "firmware", replace);

        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (folder.file (name).loadFileAsString(), "firmware");
    }

    EXPECT_TRUE (put ("empty.bin", "", false).wasOk());
    // Loading a missing file as text also gives an empty string, so existence and size are checked
    // instead of the content.
    EXPECT_TRUE (folder.file ("empty.bin").existsAsFile());
    EXPECT_EQ (folder.file ("empty.bin").getSize(), 0);
    EXPECT_EQ (namesInFolder(), juce::StringArray ({ "empty.bin", "new.bin", "replacing.bin" })) << "no temporary file left";
}

TEST_F (AtomicFileTest, AnExistingFileIsKeptUnlessReplacing)
{
    ASSERT_TRUE (put ("image.bin", "old", false).wasOk());

    // Keeping is reported as a failure, not as a silent success, so the caller learns that "new"
    // was not written.
    EXPECT_TRUE (exists (put ("image.bin", "new", false)));
    EXPECT_EQ (folder.file ("image.bin").loadFileAsString(), "old");

    EXPECT_TRUE (put ("image.bin", "newer", true).wasOk());
    EXPECT_EQ (folder.file ("image.bin").loadFileAsString(), "newer");

    // Replacing also works when the new file asks for narrower access than the one it replaces.
    EXPECT_TRUE (AtomicFile::write (folder.file ("image.bin"), "newest", AtomicFile::Access::ownerOnly, AtomicFile::Existing::replace).wasOk());
    EXPECT_EQ (folder.file ("image.bin").loadFileAsString(), "newest");
    EXPECT_EQ (namesInFolder(), juce::StringArray ({ "image.bin" })) << "no temporary file left";
}

TEST_F (AtomicFileTest, WhatCannotBeWrittenFailsAndLeavesNothing)
{
    folder.file ("folder.bin").createDirectory();

    // A folder of that name counts as existing, just as a file does.
    EXPECT_TRUE (exists (put ("folder.bin", "x", false)));

    const auto onFolder = put ("folder.bin", "x", true);
    EXPECT_TRUE (onFolder.failed());
    // When replacing, "it exists" would be no reason to refuse, so a folder in the way has to give
    // another message.
    EXPECT_FALSE (exists (onFolder));
    EXPECT_TRUE (folder.file ("folder.bin").isDirectory());

    // The parent folder is not created on the way; the write fails and the final listing shows no
    // "missing" folder.
    const auto noFolder = put ("missing/image.bin", "x", false);
    EXPECT_TRUE (noFolder.failed());
    EXPECT_TRUE (noFolder.getErrorMessage().contains ("does not exist")) << noFolder.getErrorMessage();

    EXPECT_EQ (namesInFolder(), juce::StringArray ({ "folder.bin" }));
}

TEST_F (AtomicFileTest, APendingFileIsSeenOnlyOnceCommittedAndADroppedOneLeavesNothing)
{
    ASSERT_TRUE (put ("image.bin", "old", false).wasOk());

    {
        // The block ends without commit(), so the destructor has to discard the three bytes
        // already appended.
        AtomicFile::Pending dropped (folder.file ("image.bin"), AtomicFile::Access::usual, AtomicFile::Existing::replace);
        EXPECT_TRUE (dropped.append ("new", 3));
        EXPECT_EQ (folder.file ("image.bin").loadFileAsString(), "old");
    }

    EXPECT_EQ (namesInFolder(), juce::StringArray ({ "image.bin" })) << "a dropped file leaves nothing";
    EXPECT_EQ (folder.file ("image.bin").loadFileAsString(), "old");

    AtomicFile::Pending pieces (folder.file ("image.bin"), AtomicFile::Access::usual, AtomicFile::Existing::replace);

    // The pieces are joined in the order of the calls: "he", "ad" and "er" make "header". The
    // length is passed separately, so no terminating null gets into the file.
    for (auto* piece : { "he", "ad", "er" })
        EXPECT_TRUE (pieces.append (piece, 2));

    // All the data has been handed over, but the old content stays visible until commit().
    EXPECT_EQ (folder.file ("image.bin").loadFileAsString(), "old");
    EXPECT_TRUE (pieces.commit().wasOk());
    EXPECT_EQ (folder.file ("image.bin").loadFileAsString(), "header");

    // With an existing target and keep, the object has already failed when constructed. append()
    // then refuses data and commit() repeats the first error, so a caller may check at the end
    // only.
    AtomicFile::Pending kept (folder.file ("image.bin"), AtomicFile::Access::usual, AtomicFile::Existing::keep);
    EXPECT_TRUE (exists (kept.status()));
    EXPECT_FALSE (kept.append ("x", 1));
    EXPECT_TRUE (exists (kept.commit()));
    EXPECT_EQ (namesInFolder(), juce::StringArray ({ "image.bin" }));
}
