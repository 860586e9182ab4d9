/*
 * Drives a ProgressWriter with a clock that the test sets by hand, so that rates, times left and
 * redraws are exact and the whole output can be compared. The order is start() with the total,
 * then updates, then finish(), which ends a terminal line that was drawn. Further tests cover the
 * choice of style, control characters in a device's path and a stream that has failed.
 */
#include "cli/ProgressWriter.h"
#include "cli/FailingStream.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{

struct Step
{
    double seconds;          ///< the clock's reading at the update (start() reads 0)
    juce::int64 bytesDone;
};

// One run of a writer. The rate is the average since start(), not since the last step: 4000 bytes
// after 4 seconds give 1000 B/s, and the 6000 still to go give 6 seconds.
struct ProgressCase
{
    const char* name;
    ProgressWriter::Style style;
    juce::int64 totalBytes;
    std::vector<Step> steps;
    std::string expected;    ///< everything written, finish() included
};

using Style = ProgressWriter::Style;

// Each style limits its output in its own way. Plain skips 500 and 1500 of 10000 because they
// reach no new ten percent. The terminal skips the update at 0.05 s, too soon after the first
// drawing, but draws the final one at 0.15 s because it completes the total; the repeat at 0.16 s
// adds nothing. For hours, 7298 bytes at 2 B/s are 3649 seconds, or 1:00:49. While no byte is done
// there is no rate, so JSON has null for it and for the time left.
const ProgressCase progressCases[] = {
    { "plain_a_line_per_ten_percent_and_one_for_a_jump", Style::plain, 10000,
      { { 1, 500 }, { 2, 1000 }, { 3, 1500 }, { 4, 4000 }, { 5, 10000 } },
      "10%  1000 B of 9.766 KB  500 B/s  0:18 left\n"
      "40%  3.906 KB of 9.766 KB  1000 B/s  0:06 left\n"
      "100%  9.766 KB of 9.766 KB  1.953 KB/s  0:00 left\n" },

    { "plain_nothing_before_the_first_ten_percent", Style::plain, 10000,
      { { 0, 0 }, { 1, 999 } },
      "" },

    { "terminal_redrawn_at_most_ten_times_a_second_and_at_the_end", Style::terminal, 10000,
      { { 0.0, 0 }, { 0.05, 100 }, { 0.1, 1000 }, { 0.15, 10000 }, { 0.16, 10000 } },
      "\r   0%  0 B of 9.766 KB\x1b[K"
      "\r  10%  1000 B of 9.766 KB  9.766 KB/s  0:01 left\x1b[K"
      "\r 100%  9.766 KB of 9.766 KB  65.10 KB/s  0:00 left\x1b[K"
      "\n" },

    { "terminal_hours_left", Style::terminal, 7300,
      { { 1, 2 } },
      "\r   0%  2 B of 7.129 KB  2 B/s  1:00:49 left\x1b[K\n" },

    { "terminal_finish_without_a_drawing_writes_nothing", Style::terminal, 7300,
      {},
      "" },

    { "json_a_record_when_the_whole_percent_changes", Style::json, 1000,
      { { 0, 0 }, { 1, 4 }, { 2, 10 }, { 4, 1000 } },
      "{\"event\":\"progress\",\"percent\":0,\"bytes_done\":0,\"bytes_total\":1000,\"bytes_per_second\":null,\"seconds_left\":null}\n"
      "{\"event\":\"progress\",\"percent\":1,\"bytes_done\":10,\"bytes_total\":1000,\"bytes_per_second\":5,\"seconds_left\":198}\n"
      "{\"event\":\"progress\",\"percent\":100,\"bytes_done\":1000,\"bytes_total\":1000,\"bytes_per_second\":250,\"seconds_left\":0}\n" },

    { "json_bytes_outside_the_total_are_clamped", Style::json, 100,
      { { 1, -5 }, { 2, 500 } },
      "{\"event\":\"progress\",\"percent\":0,\"bytes_done\":0,\"bytes_total\":100,\"bytes_per_second\":null,\"seconds_left\":null}\n"
      "{\"event\":\"progress\",\"percent\":100,\"bytes_done\":100,\"bytes_total\":100,\"bytes_per_second\":50,\"seconds_left\":0}\n" },
};

class ProgressWriterOutput : public testing::TestWithParam<ProgressCase> {};

} // namespace

TEST_P (ProgressWriterOutput, WritesWhatTheStyleAsks)
{
    const auto& c = GetParam();
    // The writer's clock function holds a reference to this variable, so it is declared first and
    // outlives the writer.
    double now = 0;
    std::ostringstream out;

    ProgressWriter writer (out, c.style, [&now] { return now; });
    writer.start (c.totalBytes);

    for (auto& step : c.steps)
    {
        // The clock moves before the update, which takes its time from it.
        now = step.seconds;
        writer.update (step.bytesDone);
    }

    writer.finish();
    EXPECT_EQ (out.str(), c.expected);
}

INSTANTIATE_TEST_SUITE_P (Cases, ProgressWriterOutput, testing::ValuesIn (progressCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (ProgressWriterStyle, FollowsJsonThenTheTerminal)
{
    // The first argument asks for JSON and wins whatever the second says.
    EXPECT_EQ (ProgressWriter::styleFor (true, true), Style::json);
    EXPECT_EQ (ProgressWriter::styleFor (true, false), Style::json);
    EXPECT_EQ (ProgressWriter::styleFor (false, true), Style::terminal);
    EXPECT_EQ (ProgressWriter::styleFor (false, false), Style::plain);
}

TEST (ProgressWriterSubject, APathPrefixCannotSteerTheTerminal)
{
    for (auto style : { Style::terminal, Style::plain })
    {
        double now = 0;
        std::ostringstream out;
        ProgressWriter writer (out, style, [&now] { return now; });
        writer.start (1000, { "sim:\x1b]0;owned\x07\n100%", "", false, true });
        now = 1;
        writer.update (1000);
        writer.finish();

        // The literal is split before 100% because a hex escape takes in every hex digit that
        // follows: "\xbd100" would be read as one oversized character.
        const auto prefix = std::string ("sim:\xef\xbf\xbd]0;owned\xef\xbf\xbd\xef\xbf\xbd") + "100%  ";
        // Only the redraw's own "\r" and erase remain; the path's escape and line end are replaced.
        const auto expected = style == Style::terminal ? "\r" + prefix + " 100%  1000 B of 1000 B  1000 B/s  0:00 left\x1b[K\n"
                                                       : prefix + " 100%  1000 B of 1000 B  1000 B/s  0:00 left\n";
        EXPECT_EQ (out.str(), expected) << (style == Style::terminal ? "terminal" : "plain");
    }
}

TEST (ProgressWriterStyle, AStreamThatFailedGetsNothingMore)
{
    for (auto style : { Style::terminal, Style::plain, Style::json })
    {
        SCOPED_TRACE (static_cast<int> (style));
        double now = 0;
        testsupport::FailingStream out;

        ProgressWriter writer (out, style, [&now] { return now; });
        writer.start (1000);
        // Half of the total at once is enough for a first output in all three styles, so the
        // stream fails here.
        writer.update (500);

        ASSERT_TRUE (out.fail());
        const auto attempts = out.attempts();
        // Without a first attempt the comparison at the end would hold even for a writer that
        // never writes.
        EXPECT_GT (attempts, 0);

        // Sends 200, 400, 600 and 800 bytes a second apart. The last two pass new tens of percent,
        // so a working stream would get output in each style.
        for (now = 1; now < 5; now += 1)
            writer.update (static_cast<juce::int64> (now) * 200);

        writer.finish();
        EXPECT_EQ (out.attempts(), attempts) << "written again after the stream had failed";
    }
}
