// The command line's one use: exactly one argument that names an existing file.

#include "app/ImageArgument.h"
#include "FreshFolder.h"

#include <gtest/gtest.h>

namespace
{
// GoogleTest builds a new fixture for each test, so each test works in its own fresh folder
// holding three small files.
class ImageArgumentTest : public ::testing::Test
{
protected:
    // A failed ASSERT here skips the test body, so the tests can rely on all three files being
    // there.
    void SetUp() override
    {
        ASSERT_TRUE (folder.getChildFile ("images").createDirectory());
        ASSERT_TRUE (image.replaceWithText ("VEK DFU"));
        ASSERT_TRUE (spaced.replaceWithText ("VEK DFU"));
        ASSERT_TRUE (chinese.replaceWithText ("VEK DFU"));
    }

    // Runs even after a failed ASSERT in SetUp, so a half-filled folder is removed too.
    void TearDown() override    { folder.deleteRecursively(); }

    // Must stay the first member: the three paths below are built from it, and members are
    // initialised in the order of declaration.
    const juce::File folder { testsupport::makeFreshFolder ("ImageArgumentTest") };
    const juce::File image { folder.getChildFile ("images/firmware.bin") };
    const juce::File spaced { folder.getChildFile ("images/my firmware 2.bin") };
    // CharPointer_UTF8 is needed because juce::String does not take a plain char pointer with
    // non-ASCII bytes as UTF-8.
    const juce::File chinese { folder.getChildFile (juce::CharPointer_UTF8 ("images/固件.bin")) };
};
} // namespace

TEST_F (ImageArgumentTest, OneExistingFileIsTheImageAnythingElseIsIgnored)
{
    struct Case
    {
        const char* what;
        juce::StringArray arguments;
        // A default juce::File stands for "no image".
        juce::File expected;
    };

    // The last row is what a program receives when a path with a space is not quoted: two
    // arguments, which must not be joined again even though the joined path names an existing
    // file.
    const Case cases[] = {
        { "an absolute path",                 { image.getFullPathName() },                    image },
        { "a relative path",                  { "images/firmware.bin" },                      image },
        { "a path with spaces",               { spaced.getFullPathName() },                   spaced },
        { "a relative path with spaces",      { "images/my firmware 2.bin" },                 spaced },
        { "a name in Chinese",                { chinese.getFullPathName() },                  chinese },
        { "no argument",                      {},                                             {} },
        { "an empty argument",                { "" },                                         {} },
        { "a file that is not there",         { "images/missing.bin" },                       {} },
        { "a folder",                         { "images" },                                   {} },
        { "two files",                        { image.getFullPathName(), spaced.getFullPathName() }, {} },
        { "a file and an option",             { image.getFullPathName(), "--verbose" },       {} },
        { "an option before the file",        { "--open", image.getFullPathName() },          {} },
        { "a path with spaces split in two",  { folder.getFullPathName() + "/images/my", "firmware 2.bin" }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The folder is the base for relative arguments: "images/firmware.bin" has to come back as
        // the full path of image.
        EXPECT_EQ (ImageArgument::find (c.arguments, folder), c.expected);
    }
}

// Existing is not enough: the folder exists and is still refused. The default juce::File has an
// empty path and must give false as well.
TEST_F (ImageArgumentTest, OnlyRegularFilesAreFiles)
{
    EXPECT_TRUE (ImageArgument::isRegularFile (image));
    EXPECT_TRUE (ImageArgument::isRegularFile (chinese));
    EXPECT_FALSE (ImageArgument::isRegularFile (folder));
    EXPECT_FALSE (ImageArgument::isRegularFile (folder.getChildFile ("missing.bin")));
    EXPECT_FALSE (ImageArgument::isRegularFile (juce::File()));
}
