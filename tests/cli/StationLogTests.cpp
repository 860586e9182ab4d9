// The station's CSV log and the worst of several results.

#include "station/StationLog.h"
#include "update/ImageFiles.h"

#include "RawBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <thread>

namespace
{

using testsupport::TempFolder;

// juce::Time counts months from 0, so 11 is December. The final false makes the time UTC, which
// keeps it the same in every time zone, and it has no fraction of a second.
const juce::Time noon (2026, 11, 15, 12, 0, 0, 0, false);

} // namespace

TEST (StationLog, DeviceTextsAreQuotedAndNeverReadAsFormulas)
{
    struct Case
    {
        const char* name;
        DeviceResult result;
        const char* fieldsAfterTime;
    };

    // A text with a comma or a quote is put in quotes and its own quotes are doubled: A,"1"
    // becomes "A,""1""". A text that starts with =, +, - or @ gets an apostrophe in front, even a
    // lone dash. Control characters are replaced one by one, so a carriage return and line feed
    // give two U+FFFD. A leading tab is replaced too, and the = after it is then no longer first
    // and needs no apostrophe. Seconds are rounded to one decimal, 31.26 to 31.3.
    const Case cases[] {
        { "plain, signed image", { "/dev/hidraw3", "0042", "2.0.9", "2.1.0", ExitCode::success, 5.04, "1-2.3", "", "A1B2C3D4E5F60718" },
          "/dev/hidraw3,1-2.3,0042,2.0.9,2.1.0,success,5.0,A1B2C3D4E5F60718" },
        { "nothing known",       { "sim:a", "", "", "", ExitCode::writeFailed, 0.4, "", "", "" },
          "sim:a,,,,,write_failed,0.4," },
        { "comma and quote",     { "sim:a", "A,\"1\"", "1.0", "", ExitCode::notVerified, 31.26, "", "", "" },
          "sim:a,,\"A,\"\"1\"\"\",1.0,,not_verified,31.3," },
        { "formula openings",    { "sim:a", "=HYPERLINK(\"x\")", "+1", "@SUM(A1)", ExitCode::success, 1, "", "", "" },
          "sim:a,,\"'=HYPERLINK(\"\"x\"\")\",'+1,'@SUM(A1),success,1.0," },
        // A result is one line whatever the device says: line ends and escapes are replaced.
        { "line end and escape", { "sim:\x1b[31m", "A\n1\r\nsuccess", "\x1b[2J", "-", ExitCode::success, 1, "", "", "" },
          "sim:\xef\xbf\xbd[31m,,A\xef\xbf\xbd" "1\xef\xbf\xbd\xef\xbf\xbdsuccess,\xef\xbf\xbd[2J,'-,success,1.0," },
        { "tab first",           { "sim:a", "\t=1", "", "", ExitCode::success, 1, "", "", "" },
          "sim:a,,\xef\xbf\xbd=1,,,success,1.0," },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto line = StationLog::lineOf (c.result, noon);
        // The time is the first column and holds no comma, so the first comma ends it even when
        // later fields have commas inside quotes.
        EXPECT_EQ (line.fromFirstOccurrenceOf (",", false, false), juce::String::fromUTF8 (c.fieldsAfterTime));
        // The time is read back instead of compared as text, so the test asks for the same instant
        // and not for one way of writing it.
        EXPECT_EQ (juce::Time::fromISO8601 (line.upToFirstOccurrenceOf (",", false, false)), noon);
    }
}

TEST (StationLog, NamesTheColumnsOnceAndAppendsAcrossRuns)
{
    TempFolder folder;
    const auto file = folder.file ("bench.csv");
    const DeviceResult result { "sim:a", "A-1", "1.0.0", "2.1.0", ExitCode::success, 2.0, "3-1", "", "" };

    // Each pass has a StationLog of its own, as a new run of the program would. The second open()
    // finds the column names already there and must not repeat them.
    for (int run = 0; run < 2; ++run)
    {
        StationLog log (file);
        ASSERT_TRUE (log.open().wasOk());
        ASSERT_TRUE (log.append (result, noon).wasOk());
    }

    EXPECT_EQ (file.loadFileAsString(), juce::String (StationLog::columnNames) + "\n" + StationLog::lineOf (result, noon) + "\n"
                                        + StationLog::lineOf (result, noon) + "\n");

    const auto aFolder = folder.file ("logs");
    ASSERT_TRUE (aFolder.createDirectory().wasOk());

    // open() does not create a missing parent folder, and a path that is itself a folder cannot be
    // a log.
    for (const auto& unusable : { folder.file ("missing/bench.csv"), aFolder })
    {
        StationLog log (unusable);
        EXPECT_TRUE (log.open().failed()) << unusable.getFullPathName();
    }
}

TEST (StationLog, EveryResultIsOneLineOfValidUtf8)
{
    TempFolder folder;
    const auto file = folder.file ("bench.csv");

    // Texts as a hostile device may give them: a lone surrogate (as juce stores one), a line end,
    // an escape, a broken sequence.
    const DeviceResult hostile { "sim:\x1b]0;x\x07", rawBytes ("S\xed\xa0\x80\n2"),
                                 rawBytes ("1.\x80"), "2.0\r", ExitCode::success, 1.0, "1-\n1", "", "" };

    StationLog log (file);
    ASSERT_TRUE (log.open().wasOk());
    ASSERT_TRUE (log.append (hostile, noon).wasOk());
    ASSERT_TRUE (log.append (hostile, noon).wasOk());

    // The file is read as raw bytes because a conversion to text could hide or change a malformed
    // sequence.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();   // as UTF-8
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()));
    // ed a0 begins the encoded surrogate in the serial. The search gets the length explicitly, so
    // it covers the whole file.
    EXPECT_EQ (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()).find ("\xed\xa0"), std::string::npos);

    juce::StringArray lines;
    // With no quote characters given, a quote cannot hide a line end, and empty pieces are kept,
    // so the final line end yields an empty last item.
    lines.addTokens (text, "\n", {});
    ASSERT_EQ (lines.size(), 4) << text;   // the column names, two results, nothing after the last line end
    EXPECT_EQ (lines[0], StationLog::columnNames);
    EXPECT_EQ (lines[3], "");
    EXPECT_EQ (lines[1], lines[2]);
    EXPECT_FALSE (text.containsChar ('\r'));
    // None of the texts in this result holds a comma, so each comma in the line separates two
    // columns.
    EXPECT_EQ (lines[1].length() - lines[1].removeCharacters (",").length(), 8) << "nine columns: " << lines[1];
}

TEST (StationLog, TwoStationsOnOneFileAppendWholeLinesAndOneHeader)
{
    TempFolder folder;
    const auto file = folder.file ("shared.csv");
    // With two writers this makes 600 rows of more than 2000 characters each.
    constexpr int linesEach = 300;

    // Two writers open one new file at once and append side by side, as two stations would.
    const auto station = [&] (const juce::String& name)
    {
        // Each thread has its own StationLog, so the two share nothing but the file, and whole
        // lines must come from how the file is opened and written.
        StationLog log (file);
        EXPECT_TRUE (log.open().wasOk());

        for (int i = 0; i < linesEach; ++i)
        {
            // Long lines, so that a write that is not whole or not at the end would show.
            const DeviceResult result { "sim:" + name, name + "-" + juce::String (i) + juce::String::repeatedString ("x", 2000),
                                        "1.0", "2.0", ExitCode::success, 1.0, "1-" + juce::String (i), "", "" };
            EXPECT_TRUE (log.append (result, noon).wasOk());
        }
    };

    std::thread first (station, "a"), second (station, "b");
    first.join();
    second.join();

    juce::StringArray lines;
    lines.addTokens (file.loadFileAsString(), "\n", {});
    // 602 pieces: the column names, 600 rows and the empty piece after the last line end. A second
    // header or a torn line would change the count.
    ASSERT_EQ (lines.size(), 2 * linesEach + 2);
    EXPECT_EQ (lines[0], StationLog::columnNames);
    EXPECT_EQ (lines[lines.size() - 1], "");
    lines.remove (lines.size() - 1);
    lines.remove (0);

    // The number of the next row expected from each writer. Rows of the two may mix in any way,
    // but those of one writer must come in the order it appended them.
    std::map<juce::String, int> next { { "a", 0 }, { "b", 0 } };

    for (auto& line : lines)
    {
        // The path column starts with "sim:" and the writer's name, so this gives "a" or "b" for a
        // whole line.
        const auto name = line.fromFirstOccurrenceOf (",sim:", false, false).upToFirstOccurrenceOf (",", false, false);
        // count() looks without changing the map, while next[name] would add an entry for an
        // unknown name and start it at 0.
        ASSERT_EQ (next.count (name), 1u) << line.substring (0, 80);

        // Each writer's lines come whole and in its own order.
        const DeviceResult expected { "sim:" + name, name + "-" + juce::String (next[name]) + juce::String::repeatedString ("x", 2000),
                                      "1.0", "2.0", ExitCode::success, 1.0, "1-" + juce::String (next[name]), "", "" };
        // The row is built again from the expected number and compared in full, so a lost,
        // repeated or mixed line stops the test. The output is cut to 80 characters because the
        // lines are long.
        ASSERT_EQ (line, StationLog::lineOf (expected, noon)) << line.substring (0, 80);
        ++next[name];
    }

    EXPECT_EQ (next["a"], linesEach);
    EXPECT_EQ (next["b"], linesEach);
}

TEST (StationLog, NothingIsAppendedBeforeItIsOpen)
{
    TempFolder folder;
    StationLog log (folder.file ("never.csv"));
    // append() does not open the log itself: it fails and creates no file.
    EXPECT_TRUE (log.append ({ "sim:a", "", "", "", ExitCode::success, 1.0, "", "", "" }, noon).failed());
    EXPECT_FALSE (folder.file ("never.csv").exists());
}

TEST (StationLog, KeptResultsWaitUntilTheyCanBeWrittenThenGoInInOrder)
{
    TempFolder folder;
    const auto file = folder.file ("bench.csv");
    StationLog log (file);

    // Not open yet, as a log that cannot be written: both results wait, the first in front.
    log.keep ({ "sim:a", "", "", "", ExitCode::success, 1.0, "", "", "" }, noon);
    log.keep ({ "sim:b", "", "", "", ExitCode::writeFailed, 2.0, "", "", "" }, noon);
    // A failed attempt must leave both results waiting, in their order, for a later call.
    EXPECT_TRUE (log.writeWaiting().failed());
    EXPECT_EQ (log.getWaitingCount(), 2);
    // The test stops here on null because the next line reads through the pointer.
    ASSERT_NE (log.firstWaiting(), nullptr);
    EXPECT_EQ (log.firstWaiting()->path, "sim:a");

    ASSERT_TRUE (log.open().wasOk());
    EXPECT_TRUE (log.writeWaiting().wasOk());
    // Results leave the queue once they are written, so another call would not write them twice,
    // and firstWaiting() is null again.
    EXPECT_EQ (log.getWaitingCount(), 0);
    EXPECT_EQ (log.firstWaiting(), nullptr);

    juce::StringArray lines;
    // trim() takes off the last line end, so the count is the column names and the two results.
    lines.addLines (file.loadFileAsString().trim());
    ASSERT_EQ (lines.size(), 3);
    // The commas on both sides make sure that a whole column matches and not a part of another
    // text.
    EXPECT_TRUE (lines[1].contains (",sim:a,") && lines[1].contains (",success,")) << lines[1];
    EXPECT_TRUE (lines[2].contains (",sim:b,") && lines[2].contains (",write_failed,")) << lines[2];
}

TEST (WorstResult, ADeviceLeftWithoutFirmwareOutranksOneLeftAsItWas)
{
    struct Case
    {
        ExitCode a, b, worse;
    };

    // The second and third rows are one pair in both orders, so rank decides and not position. An
    // interrupted run outranks even a failed write, a result that is not verified outranks a busy
    // device, and success gives way to the other code in both rows that have it.
    const Case cases[] {
        { ExitCode::success,          ExitCode::olderImage,       ExitCode::olderImage },
        { ExitCode::cannotOpenDevice, ExitCode::writeFailed,      ExitCode::writeFailed },
        { ExitCode::writeFailed,      ExitCode::cannotOpenDevice, ExitCode::writeFailed },
        { ExitCode::notVerified,      ExitCode::deviceBusy,       ExitCode::notVerified },
        { ExitCode::writeFailed,      ExitCode::interrupted,      ExitCode::interrupted },
        { ExitCode::noDevice,         ExitCode::success,          ExitCode::noDevice },
    };

    for (const auto& c : cases)
        EXPECT_EQ (worseOf (c.a, c.b), c.worse) << nameOf (c.a) << " / " << nameOf (c.b);
}
