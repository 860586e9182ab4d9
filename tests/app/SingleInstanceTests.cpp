// One program per user session, as both platforms' forms keep it.

#include "app/SingleInstanceStart.h"
#include "ui/MessageLoop.h"
#include "FreshFolder.h"

#include <gtest/gtest.h>

#include <iterator>

using testsupport::Start;

// A plain file stands where the parent folder should be, so nothing can be created below it. Two
// starts alive at the same time must then both count as first, and the first has nothing to listen
// on.
TEST (SingleInstance, AFolderThatCannotBeMadeNeverRefusesAStart)
{
    const auto parent = testsupport::makeFreshFolder ("SingleInstanceTest");
    const auto root = parent.getChildFile ("a file");
    root.replaceWithText ("a file, not a folder");

    {
        Start first (root.getChildFile ("device-updater"));
        Start second (root.getChildFile ("device-updater"));

        EXPECT_TRUE (first.instance.isFirst());
        EXPECT_TRUE (second.instance.isFirst());
        EXPECT_FALSE (first.instance.isListening());
    }

    parent.deleteRecursively();
}

// Each later start is destroyed at the end of its turn, before the first one runs its message
// loop, so a message has to outlive its sender.
TEST (SingleInstance, EachLaterStartHandsTheFirstItsMessageWholeAndInOrder)
{
    const auto root = testsupport::makeFreshFolder ("SingleInstanceTest");
    const auto folder = root.getChildFile ("device-updater");
    // The letter takes one byte in UTF-8, so the length in characters equals the limit in bytes.
    // One letter more goes over it: that start is still counted, but its message is heard as
    // empty.
    const auto longest = juce::String::repeatedString ("a", SingleInstance::maxMessageBytes);

    struct Case { const char* what; juce::String sent, heard; };
    const Case cases[] = {
        { "nothing",                    {},                                                   {} },
        { "a path with spaces",         "/home/user/my images/firmware 2.bin",                "/home/user/my images/firmware 2.bin" },
        { "a path in Chinese",          juce::CharPointer_UTF8 ("/home/用户/固件 \"新\".bin"), juce::CharPointer_UTF8 ("/home/用户/固件 \"新\".bin") },
        { "the longest message",        longest,                                              longest },
        { "one byte too long",          longest + "a",                                        {} },
    };

    {
        Start first (folder);
        ASSERT_TRUE (first.instance.isFirst());

        // Every later start has handed over its message before the first one looks.
        juce::StringArray expected;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            Start later (folder, c.sent);
            EXPECT_FALSE (later.instance.isFirst());
            EXPECT_TRUE (later.instance.hasNotifiedFirst());
            expected.add (c.heard);
        }

        EXPECT_TRUE (pumpUntil ([&] { return first.laterStarts >= (int) std::size (cases); }, 10000))
            << "heard " << first.laterStarts << " of " << std::size (cases) << " later starts";
        // Runs the loop a little past the awaited count, so that a message too many would show in
        // the size check.
        pumpFor (50);
        ASSERT_EQ (first.heard.size(), expected.size());

        for (int i = 0; i < expected.size(); ++i)
        {
            SCOPED_TRACE (cases[i].what);
            EXPECT_EQ (first.heard[i], expected[i]);
        }
    }

    root.deleteRecursively();
}
