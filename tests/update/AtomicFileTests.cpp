// Putting a whole file in place in one step: written, kept, replaced, or failed with nothing left.

#include "update/AtomicFile.h"
#include "update/ImageFiles.h"

#include <gtest/gtest.h>

namespace
{

// Puts files into a temporary folder through AtomicFile::write and checks three things after each
// case: the outcome, the content under the target name, and what else is in the folder. The tests
// write through put() and then list the folder with namesInFolder(), so a leftover temporary file
// shows up as an extra name. Each test gets a fresh fixture and so starts with its own folder.
class AtomicFileTest : public testing::Test
{
protected:
    /// Every name in the folder, hidden ones too.
    juce::StringArray namesInFolder() const
    {
        juce::StringArray names;

        // The file "x" need not exist; it only serves to reach the folder itself. The search does
        // not go into subfolders.
        for (auto& entry : folder.file ("x").getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (entry.getFileName());

        // The order of a directory listing is not fixed, so the names are sorted to be compared
        // with a list.
        names.sort (false);
        return names;
    }

    AtomicFile::Result put (const juce::String& name, const std::string& text, bool replace)
    {
        return AtomicFile::write (folder.file (name), text.data(), text.size(), replace);
    }

    testsupport::TempFolder folder;
};

} // namespace

TEST_F (AtomicFileTest, ANewFileIsWrittenWhole)
{
    // With no file there yet, the replace flag must make no difference.
    for (bool replace : { false, true })
    {
        const auto name = replace ? "replacing.bin" : "new.bin";
        const auto result = put (name, "firmware", replace);

        EXPECT_EQ (result.outcome, AtomicFile::Outcome::written) << result.problem;
        EXPECT_EQ (folder.file (name).loadFileAsString(), "firmware");
    }

    EXPECT_EQ (put ("empty.bin", "", false).outcome, AtomicFile::Outcome::written);
    // Checked apart from the size, because a missing file also has size 0.
    EXPECT_TRUE (folder.file ("empty.bin").existsAsFile());
    EXPECT_EQ (folder.file ("empty.bin").getSize(), 0);
    EXPECT_EQ (namesInFolder(), juce::StringArray ({ "empty.bin", "new.bin", "replacing.bin" })) << "no temporary file left";
}

TEST_F (AtomicFileTest, AnExistingFileIsKeptUnlessReplacing)
{
    ASSERT_EQ (put ("image.bin", "old", false).outcome, AtomicFile::Outcome::written);

    EXPECT_EQ (put ("image.bin", "new", false).outcome, AtomicFile::Outcome::targetExists);
    EXPECT_EQ (folder.file ("image.bin").loadFileAsString(), "old");

    EXPECT_EQ (put ("image.bin", "newer", true).outcome, AtomicFile::Outcome::written);
    EXPECT_EQ (folder.file ("image.bin").loadFileAsString(), "newer");
    EXPECT_EQ (namesInFolder(), juce::StringArray ({ "image.bin" })) << "no temporary file left";
}

TEST_F (AtomicFileTest, WhatCannotBeWrittenFailsAndLeavesNothing)
{
    folder.file ("folder.bin").createDirectory();

    // A folder under the target name counts as an existing target, just as a file does.
    EXPECT_EQ (put ("folder.bin", "x", false).outcome, AtomicFile::Outcome::targetExists);

    // Replacing covers files only: asked to replace a folder, the write fails with a problem text
    // and the folder stays.
    const auto onFolder = put ("folder.bin", "x", true);
    EXPECT_EQ (onFolder.outcome, AtomicFile::Outcome::failed);
    EXPECT_TRUE (onFolder.problem.isNotEmpty());
    EXPECT_TRUE (folder.file ("folder.bin").isDirectory());

    // The parent folder is not created on the way; the final listing shows no "missing" entry.
    const auto noFolder = put ("missing/image.bin", "x", false);
    EXPECT_EQ (noFolder.outcome, AtomicFile::Outcome::failed);
    EXPECT_TRUE (noFolder.problem.isNotEmpty());

    EXPECT_EQ (namesInFolder(), juce::StringArray ({ "folder.bin" }));
}
