/*
 * Checks that a Console whose result stream has failed drops later lines and records for it, while
 * a failure of either stream leaves the other one usable. The failing stream counts the attempts
 * that reach it, so a dropped line shows as an unchanged count.
 */
#include "cli/Console.h"
#include "cli/FailingStream.h"

#include <gtest/gtest.h>

#include <sstream>

TEST (Console, LinesForAStreamThatFailedAreDroppedAndTheOtherStreamGoesOn)
{
    testsupport::FailingStream out;
    std::ostringstream err;
    const Console console (out, err, false);

    EXPECT_FALSE (console.outputLost());

    console.line ("present  one");
    EXPECT_TRUE (console.outputLost());
    const auto attempts = out.attempts();

    console.record (JsonLine ("present"));
    console.line ("present  two");
    EXPECT_EQ (out.attempts(), attempts) << "written again after the stream had failed";

    console.error ("the error stream still works.");
    EXPECT_EQ (err.str(), "device-updater-cli: the error stream still works.\n");
}

TEST (Console, AnErrorStreamThatFailedIsLeftAlone)
{
    std::ostringstream out;
    testsupport::FailingStream err;
    const Console console (out, err, false);

    console.error ("nobody reads this.");
    console.error ("nor this.");
    console.line ("a result");

    EXPECT_TRUE (err.fail());
    // The first error() costs one attempt and leaves the stream in its failed state; the second
    // must add none.
    EXPECT_EQ (err.attempts(), 1);
    EXPECT_FALSE (console.outputLost());
    EXPECT_EQ (out.str(), "a result\n");
}
