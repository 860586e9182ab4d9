/*
 * Drives QuitOnSignal with a fake screen, a recording quit callback and a string stream, so
 * signals arrive as plain calls and no process ends. One test takes an idle and a writing screen
 * through first, repeated and late signals; the other compares the interrupted line with each
 * catalogue's text. An update's end is played by clearing the fake's running flag, after which the
 * message loop has to run before the quit can be seen.
 */
#include "app/QuitOnSignal.h"
#include "resources/Catalogues.h"
#include "ui/MessageLoop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <vector>

namespace
{
/// The screen as the decision sees it: an update runs until the test ends it.
struct FakeScreen final : QuitOnSignal::Screen
{
    bool isQuitAllowed() const override     { return quitAllowed; }
    // Counts the questions, so a test can see the state being asked for again while the update
    // ends; the counter is mutable because this override is const.
    bool isUpdateRunning() const override   { ++runningAsked; return running; }
    void stopUpdate() override              { ++stopCalls; }

    bool quitAllowed = true;
    bool running = false;
    int stopCalls = 0;
    mutable int runningAsked = 0;
};

struct QuitCall
{
    int exitCode;
    // Read from the screen inside the quit callback, so it tells whether the update was still
    // running at that very moment.
    bool updateRunning;
};
} // namespace

TEST (QuitOnSignal, QuitsAtOnceWhenAllowedElseStopsTheUpdateAndWaitsForItsEnd)
{
    const std::string interrupted = std::string (QuitOnSignal::interruptedMessage) + "\n";

    struct Case
    {
        const char* what;
        bool writing;
        std::vector<int> signals;  ///< the first one, then those arriving while the update ends
        int exitCode;
        std::string errors;
    };

    const Case cases[] = {
        { "idle, SIGINT",                     false, { SIGINT },           0,   "" },
        { "idle, SIGTERM",                    false, { SIGTERM },          0,   "" },
        { "idle, SIGINT then SIGTERM",        false, { SIGINT, SIGTERM },  0,   "" },
        { "writing, SIGINT",                  true,  { SIGINT },           130, interrupted },
        { "writing, SIGTERM",                 true,  { SIGTERM },          130, interrupted },
        { "writing, SIGINT then SIGTERM",     true,  { SIGINT, SIGTERM },  130, interrupted },
        { "writing, SIGTERM then SIGTERM",    true,  { SIGTERM, SIGTERM }, 130, interrupted },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        FakeScreen screen;
        screen.quitAllowed = ! c.writing;
        screen.running = c.writing;

        std::vector<QuitCall> quits;
        std::ostringstream errors;
        QuitOnSignal quitOnSignal (screen, [&] (int code) { quits.push_back ({ code, screen.running }); }, errors);

        quitOnSignal.signalReceived (c.signals.front());

        if (c.writing)
        {
            // Checked before the message loop runs: the stop has to come from within
            // signalReceived itself.
            EXPECT_EQ (screen.stopCalls, 1);

            // The message loop runs on while the update ends: it asks more than once.
            ASSERT_TRUE (pumpUntil ([&] { return screen.runningAsked >= 3; }, 10000))
                << "the update's end is not awaited on the message loop";
            EXPECT_TRUE (quits.empty()) << "quit while the update still runs";

            for (size_t i = 1; i < c.signals.size(); ++i)
                quitOnSignal.signalReceived (c.signals[i]);

            // Further signals neither bring the quit forward nor write the interrupted line, which
            // is due only once the update has ended.
            EXPECT_TRUE (quits.empty());
            EXPECT_TRUE (errors.str().empty());

            screen.running = false;
            ASSERT_TRUE (pumpUntil ([&] { return ! quits.empty(); }, 10000)) << "no quit after the update ended";
        }
        else
        {
            for (size_t i = 1; i < c.signals.size(); ++i)
                quitOnSignal.signalReceived (c.signals[i]);

            // This branch runs no message loop, so the one quit expected below must also have come
            // from within signalReceived.
            EXPECT_EQ (screen.stopCalls, 0);
        }

        // Signals after the quit change nothing either.
        quitOnSignal.signalReceived (SIGINT);

        ASSERT_EQ (quits.size(), 1u);
        EXPECT_EQ (quits[0].exitCode, c.exitCode);
        EXPECT_FALSE (quits[0].updateRunning);
        EXPECT_EQ (screen.stopCalls, c.writing ? 1 : 0);
        EXPECT_EQ (errors.str(), c.errors);
    }
}

TEST (QuitOnSignal, TheInterruptedLineIsInTheWindowsLanguage)
{
    struct Case { const char* what; const char* catalogue; };
    const Case cases[] = {
        { "English",             Catalogues::english() },
        { "Simplified Chinese",  Catalogues::simplifiedChinese() },
        { "Traditional Chinese", Catalogues::traditionalChinese() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // JUCE owns the mappings once they are set and deletes them when they are replaced, so
        // this pointer must not be deleted here nor used after the reset below.
        auto* strings = new juce::LocalisedStrings (juce::String::fromUTF8 (c.catalogue), false);
        // With an empty fallback a missing key gives an empty text, which the next check catches.
        const auto expected = strings->translate ("signal.interrupted", {});
        ASSERT_TRUE (expected.startsWith ("Device Updater")) << "the catalogue has the line";
        juce::LocalisedStrings::setCurrentMappings (strings);

        FakeScreen screen;
        screen.quitAllowed = false;
        screen.running = true;
        std::vector<int> codes;
        std::ostringstream errors;
        QuitOnSignal quitOnSignal (screen, [&] (int code) { codes.push_back (code); }, errors);

        quitOnSignal.signalReceived (SIGTERM);
        screen.running = false;
        const bool quit = pumpUntil ([&] { return ! codes.empty(); }, 10000);
        // Reset before the result is asserted, so that a failed wait does not leave this language
        // set for later tests.
        juce::LocalisedStrings::setCurrentMappings (nullptr);

        ASSERT_TRUE (quit);
        EXPECT_EQ (codes, std::vector<int> { QuitOnSignal::interruptedExitCode });
        EXPECT_EQ (juce::String::fromUTF8 (errors.str().c_str()), expected + "\n");
    }
}
