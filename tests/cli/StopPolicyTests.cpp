/*
 * Tests StopPolicy from the inside out, handing it requests and signal numbers by direct calls, so
 * the process receives no real signal here. The static decide is checked first, as a table of
 * state, request and history against the expected decision. The mapping from signal numbers to
 * requests comes next. After that, live policies get a state and then a request, and recorded hook
 * calls show that each decision also updates the history the next one starts from. The order
 * matters: a request is judged by the state set before it.
 */
#include "cli/StopPolicy.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace
{

using State = StopPolicy::State;
using Request = StopPolicy::Request;
using Decision = StopPolicy::Decision;
using History = StopPolicy::History;

// One row of the decision table. The history is an input like the state, so a row can start from
// the middle of a sequence without replaying the requests that lead there.
struct DecisionCase
{
    const char* what;
    State state;
    Request request;
    History before;
    Decision expected;
};

// The flags are given by position, so a change in the order of History's fields would change what
// these constants mean without an error.
constexpr History fresh {};
// The second flag is set too, because a warning also asks the command to end when done: the
// sequence test sees "warn 2" followed by "endWhenDone".
constexpr History warned { true, true, false };
// What a hangup during a write leaves behind. The warned flag is still false, so a Ctrl+C after it
// gets its warning first, while another hangup has nothing left to ask for.
constexpr History ending { false, true, false };
// The last flag is enough by itself: rows with it expect none in each of the three states.
constexpr History stopping { false, false, true };

// The same request and history can end differently by state. SIGINT with fresh gives stopNow when
// idle, warn when writing and stopNow again when finishing.
const DecisionCase decisionCases[] = {
    // Nothing is being written: every request ends the command now.
    { "idle, SIGINT",                        State::idle,      Request::interrupt,  fresh,    Decision::stopNow },
    { "idle, SIGTERM",                       State::idle,      Request::terminate,  fresh,    Decision::stopNow },
    { "idle, SIGHUP",                        State::idle,      Request::hangUp,     fresh,    Decision::stopNow },
    { "idle, output lost",                   State::idle,      Request::outputLost, fresh,    Decision::stopNow },
    { "idle, SIGHUP after ending when done", State::idle,      Request::hangUp,     ending,   Decision::stopNow },
    { "idle, SIGINT after a warning",        State::idle,      Request::interrupt,  warned,   Decision::stopNow },

    // A transfer runs: Ctrl+C twice, or SIGTERM (the console closing), cuts it; nothing else does.
    { "writing, first SIGINT",               State::writing,   Request::interrupt,  fresh,    Decision::warn },
    { "writing, SIGINT after the warning",   State::writing,   Request::interrupt,  warned,   Decision::stopNow },
    { "writing, SIGINT after a hangup",      State::writing,   Request::interrupt,  ending,   Decision::warn },
    { "writing, SIGTERM",                    State::writing,   Request::terminate,  fresh,    Decision::stopNow },
    { "writing, SIGTERM after the warning",  State::writing,   Request::terminate,  warned,   Decision::stopNow },
    { "writing, SIGHUP",                     State::writing,   Request::hangUp,     fresh,    Decision::endWhenDone },
    { "writing, output lost",                State::writing,   Request::outputLost, fresh,    Decision::endWhenDone },
    { "writing, SIGHUP again",               State::writing,   Request::hangUp,     ending,   Decision::none },
    { "writing, SIGHUP after the warning",   State::writing,   Request::hangUp,     warned,   Decision::none },
    { "writing, output lost after a hangup", State::writing,   Request::outputLost, ending,   Decision::none },

    // Written, not yet confirmed: Ctrl+C and SIGTERM end at once, a hangup lets it finish.
    { "finishing, SIGINT",                   State::finishing, Request::interrupt,  fresh,    Decision::stopNow },
    { "finishing, SIGINT after the warning", State::finishing, Request::interrupt,  warned,   Decision::stopNow },
    { "finishing, SIGTERM",                  State::finishing, Request::terminate,  fresh,    Decision::stopNow },
    { "finishing, SIGHUP",                   State::finishing, Request::hangUp,     fresh,    Decision::endWhenDone },
    { "finishing, output lost",              State::finishing, Request::outputLost, fresh,    Decision::endWhenDone },
    { "finishing, SIGHUP after the warning", State::finishing, Request::hangUp,     warned,   Decision::none },

    // Once stopping now, nothing more is decided.
    { "stopping, idle SIGINT",               State::idle,      Request::interrupt,  stopping, Decision::none },
    { "stopping, writing SIGTERM",           State::writing,   Request::terminate,  stopping, Decision::none },
    { "stopping, finishing SIGINT",          State::finishing, Request::interrupt,  stopping, Decision::none },
};

// Lets a failed comparison print the decision as a word and not as a number.
const char* nameOf (Decision decision)
{
    // There is no default branch, so a compiler with that warning on can point out an enumerator
    // added later.
    switch (decision)
    {
        case Decision::none:        return "none";
        case Decision::warn:        return "warn";
        case Decision::stopNow:     return "stopNow";
        case Decision::endWhenDone: return "endWhenDone";
    }

    // Reached only by a value outside the enumerators; it gives that path a return value.
    return "?";
}

/// A policy whose hooks write down what they were asked, in order.
struct RecordedPolicy
{
    // Declared before the policy on purpose: members are destroyed in reverse order, so the list
    // outlives the hooks that write to it.
    std::vector<std::string> calls;

    // The hooks go by position: warn, stop now, end when done. They capture this, so a copied or
    // moved object would still write to the list of the first one.
    StopPolicy policy { {
        [this] (int units) { calls.push_back ("warn " + std::to_string (units)); },
        [this] { calls.push_back ("stopNow"); },
        [this] { calls.push_back ("endWhenDone"); } } };
};

} // namespace

TEST (StopPolicy, DecidesByStateRequestAndWhatCameBefore)
{
    // EXPECT lets the loop go on after a wrong row, and the row's text tells which one it was.
    for (const auto& c : decisionCases)
        EXPECT_STREQ (nameOf (StopPolicy::decide (c.state, c.request, c.before)), nameOf (c.expected)) << c.what;
}

TEST (StopPolicy, SignalNumbersStandForTheirRequests)
{
    // requestOf gives an optional, which equals a plain request only when it holds that value; a
    // number without a request gives nullopt.
    EXPECT_EQ (StopPolicy::requestOf (SIGINT), Request::interrupt);
    EXPECT_EQ (StopPolicy::requestOf (SIGTERM), Request::terminate);
    EXPECT_EQ (StopPolicy::requestOf (SignalWatcher::closingSignal), Request::terminate);
    EXPECT_EQ (StopPolicy::requestOf (SIGABRT), std::nullopt);
    EXPECT_EQ (StopPolicy::requestOf (0), std::nullopt);
}

TEST (StopPolicy, HooksFollowTheDecisionsAndTheirHistory)
{
    // One request together with the state that is set just before it.
    struct Step
    {
        State state;
        int unitsWriting;
        Request request;
    };

    struct SequenceCase
    {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::string> calls;
    };

    // The count reaches the warning as given, except that 0 while writing is raised to 1. Only the
    // first warning or hangup yields "endWhenDone", so a hangup followed by two Ctrl+C gives
    // "endWhenDone", "warn 1", "stopNow".
    const SequenceCase cases[] = {
        { "Ctrl+C twice while two devices are written",
          { { State::writing, 2, Request::interrupt }, { State::writing, 2, Request::interrupt } },
          { "warn 2", "endWhenDone", "stopNow" } },
        { "a warning, then the device finishes and Ctrl+C comes again",
          { { State::writing, 1, Request::interrupt }, { State::finishing, 0, Request::interrupt } },
          { "warn 1", "endWhenDone", "stopNow" } },
        { "writing without a count warns of one device",
          { { State::writing, 0, Request::interrupt } },
          { "warn 1", "endWhenDone" } },
        { "a lost stream and a hangup while writing and finishing ask once to end when done",
          { { State::writing, 3, Request::outputLost }, { State::writing, 3, Request::hangUp }, { State::finishing, 0, Request::hangUp } },
          { "endWhenDone" } },
        { "a hangup, then Ctrl+C twice: the warning does not ask to end again",
          { { State::writing, 1, Request::hangUp }, { State::writing, 1, Request::interrupt }, { State::writing, 1, Request::interrupt } },
          { "endWhenDone", "warn 1", "stopNow" } },
        { "SIGTERM stops at once, and nothing comes after",
          { { State::writing, 1, Request::terminate }, { State::writing, 1, Request::interrupt }, { State::idle, 0, Request::terminate } },
          { "stopNow" } },
        { "idle: the first request stops",
          { { State::idle, 0, Request::outputLost }, { State::idle, 0, Request::interrupt } },
          { "stopNow" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new policy for each case, since the history builds up and a policy that has stopped
        // decides nothing more.
        RecordedPolicy recorded;
        ASSERT_TRUE (recorded.policy.isWatching());

        for (const auto& step : c.steps)
        {
            // The state has to be set first: in the second case the move to finishing is what the
            // next Ctrl+C meets.
            recorded.policy.setState (step.state, step.unitsWriting);
            recorded.policy.request (step.request);
        }

        EXPECT_EQ (recorded.calls, c.calls);
    }
}

TEST (StopPolicy, SignalsAreTurnedIntoRequests)
{
    RecordedPolicy recorded;
    recorded.policy.setState (State::writing, 2);

    recorded.policy.signalReceived (SIGABRT);   // no request: nothing happens
    // While writing, SIGINT warns and asks to end when done; SIGTERM then needs no second press
    // and stops.
    recorded.policy.signalReceived (SIGINT);
    recorded.policy.signalReceived (SIGTERM);

    EXPECT_EQ (recorded.calls, (std::vector<std::string> { "warn 2", "endWhenDone", "stopNow" }));
}

TEST (StopPolicy, EmptyHooksAreSkipped)
{
    std::vector<std::string> calls;
    // Only the last hook is set, so a call through either of the empty ones would throw
    // std::bad_function_call if they are std::function objects.
    StopPolicy policy ({ {}, {}, [&] { calls.push_back ("endWhenDone"); } });

    policy.setState (State::writing, 1);
    policy.signalReceived (SIGINT);
    policy.signalReceived (SIGINT);

    EXPECT_EQ (calls, std::vector<std::string> { "endWhenDone" });
    // The history moves on even when no hook heard of it; otherwise the second SIGINT would count
    // as a first one again.
    EXPECT_TRUE (policy.getHistory().warned);
    EXPECT_TRUE (policy.getHistory().stoppingNow);
}

TEST (StopPolicy, TheWarningCountsTheDevices)
{
    // The count changes the wording as well: one device gets "the device" and "the update", three
    // get "3 devices" and "the updates".
    EXPECT_EQ (StopPolicy::warningSentence (1),
               "stopping now leaves the device without working firmware; press Ctrl+C again to stop anyway, "
               "or wait for the update to finish.");
    EXPECT_EQ (StopPolicy::warningSentence (3),
               "stopping now leaves 3 devices without working firmware; press Ctrl+C again to stop anyway, "
               "or wait for the updates to finish.");
}
