/*
 * Checks how a command line is split into a program and its arguments and started without a shell.
 * The main tool is a small script that records the arguments it receives in a file; the tests
 * start it through runCommand, wait for that file and compare its lines. Commands that cannot be
 * started have to be refused by the return value.
 */
#include "kit/util/CommandLauncher.h"
#include "ui/MessageLoop.h"
#include "FreshFolder.h"

#include <gtest/gtest.h>

namespace
{
/// A temporary folder holding a script that writes each argument it gets on a line of
/// the file named by its first argument (written whole, then renamed into place).
struct LauncherTest : public testing::Test
{
    LauncherTest()
        : folder (testsupport::makeFreshFolder ("CommandLauncherTest")),
          script (folder.getChildFile ("record-arguments"))
    {
        // The script ends its lines with \n on purpose: a carriage return after /bin/sh would
        // become part of the interpreter's name, and the script would not start.
        script.replaceWithText ("#!/bin/sh\n"
                                "out=\"$1\"\n"
                                "shift\n"
                                "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.part\"\n"
                                "mv \"$out.part\" \"$out\"\n",
                                false, false, "\n");
        // A newly written text file is not executable, and runCommand refuses such files.
        script.setExecutePermission (true);
    }

    ~LauncherTest() override
    {
        folder.deleteRecursively();
    }

    /// The arguments the script recorded; waits for them (the limit only stops a broken test).
    juce::StringArray recordedArguments (const juce::File& record)
    {
        // The program runs on its own after runCommand returns, so the file may not be there yet.
        // The final rename in the script means that once it exists it is complete.
        pumpUntil ([&] { return record.existsAsFile(); });
        juce::StringArray lines;
        record.readLines (lines);
        // Drops empty lines, so an empty argument would not show up in the result. Lines made of
        // spaces are kept.
        lines.removeEmptyStrings (false);
        return lines;
    }

    juce::File folder, script;
};
} // namespace

TEST_F (LauncherTest, ShellCharactersReachTheProgramLiterallyAndRunNothing)
{
    const auto record = folder.getChildFile ("record");
    const auto touched = folder.getChildFile ("touched");
    const auto substituted = folder.getChildFile ("substituted");
    const auto path = [] (const juce::File& f) { return f.getFullPathName(); };

    // The script and record paths stand without quotes, so the temporary folder's path must not
    // contain spaces. The rest mixes quoted text with what a shell would act on: a separator,
    // substitutions, a pipe, a redirection and a variable.
    const auto commandLine = path (script) + " " + path (record)
                           + " \"a; touch " + path (touched) + "\""
                           + " $(touch " + path (substituted) + ")"
                           + " `id` | cat > " + path (touched)
                           + " \"two  words\" $HOME";

    ASSERT_TRUE (runCommand (commandLine, "ignored"));

    // Splitting happens at spaces outside quotes, so $(touch ...) falls into two arguments, while
    // "two  words" stays one and keeps both spaces. The record path is missing because the script
    // shifts it away.
    const juce::StringArray expected { "a; touch " + path (touched), "$(touch", path (substituted) + ")",
                                       "`id`", "|", "cat", ">", path (touched), "two  words", "$HOME" };
    EXPECT_EQ (recordedArguments (record), expected);
    // A shell would have created these files. They are checked after the arguments have arrived,
    // when the script has done its work.
    EXPECT_FALSE (touched.exists());
    EXPECT_FALSE (substituted.exists());
}

TEST_F (LauncherTest, FindsProgramsInPathAndRefusesWhatCannotRun)
{
    EXPECT_TRUE (runCommand ("true"));

    // The content is a valid script, so only the missing execute permission can be the reason for
    // the refusal.
    const auto notExecutable = folder.getChildFile ("plain-file");
    notExecutable.replaceWithText ("#!/bin/sh\n");

    // Nothing to run (empty, blank or an empty quoted name), a path that does not exist, a name
    // not found in PATH, a file without execute permission and a folder.
    const juce::String refused[] = {
        "",
        "   ",
        "\"\"",
        folder.getChildFile ("missing-program").getFullPathName(),
        "no-such-program-in-path-0b9a",
        notExecutable.getFullPathName(),
        folder.getFullPathName(),
    };

    for (const auto& commandLine : refused)
        EXPECT_FALSE (runCommand (commandLine)) << commandLine;
}

TEST_F (LauncherTest, QuotedProgramPathWithSpacesStarts)
{
    // Both the folder and the program's name contain a space, so without the quotes the path would
    // be cut at the first one.
    const auto spaced = folder.getChildFile ("with space");
    spaced.createDirectory();
    const auto copy = spaced.getChildFile ("record arguments");
    ASSERT_TRUE (script.copyFileTo (copy));
    // Set explicitly, so the test does not depend on the copy taking over the permission.
    copy.setExecutePermission (true);

    const auto record = folder.getChildFile ("record");
    ASSERT_TRUE (runCommand ("\"" + copy.getFullPathName() + "\" " + record.getFullPathName() + " one"));
    EXPECT_EQ (recordedArguments (record), juce::StringArray { "one" });
}
