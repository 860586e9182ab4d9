// `flash --all` and `station` as a bench meets them: the console program as a real process
// over several simulated devices (tools/hidsim preload), each recording what it received in a
// file of its own.

#include "cli/CliOutput.h"
#include "cli/CliProcess.h"
#include "cli/LabelColumn.h"
#include "station/ExitCode.h"
#include "cli/SimulatedFlash.h"
#include "station/StationLog.h"
#include "update/ImageFiles.h"

#include "Eventually.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace
{

using namespace testsupport;

// Fixture that describes simulated devices as text in `config`, runs the console program over them
// and compares the bytes each device received with the records expected from `image`. A test fills
// `config`, calls command() to write the image and build the arguments, then starts the program
// with environment(). Since command() builds the image at the moment it is called, change `image`
// before it, and leave it alone until expectedRecords (image) has been compared.
class SeveralDevices : public testing::Test
{
protected:
    SeveralDevices()
    {
        // The default image has 20 blocks of 540 bytes. A block goes out in nine reports, so a
        // full transfer is 180 data reports. Tests that need a version or a longer transfer change
        // these fields before they call command().
        image.formatVersion = 0;
        image.payloadSize = 540 * 20;
        image.seed = 5;
    }

    /// A device at `path` with a serial and a received file of its own, then `more` lines.
    juce::String device (const juce::String& path, const juce::String& more = {}) const
    {
        // The part after the last colon gives both the serial and the file name: "sim:1" becomes
        // SN-1 and 1.received. `more` comes last, and tests rely on that to replace a default, for
        // example with a "serial = ..." line of their own.
        return deviceSection (image, path, "serial = SN-" + path.fromLastOccurrenceOf (":", false, false) + "\nreceived = "
                                             + receivedFile (path).getFullPathName() + "\n" + more);
    }

    juce::File receivedFile (const juce::String& path) const
    {
        // Two paths with the same text after their last colon would share one file, so keep that
        // part distinct within a test.
        return folder.file (path.fromLastOccurrenceOf (":", false, false) + ".received");
    }

    Bytes dataReceivedBy (const juce::String& path) const
    {
        // Reduces the raw bytes to data records, so that other traffic, such as a station's
        // version request, does not disturb the comparison with expectedRecords().
        return dataRecordsOf (bytesOf (receivedFile (path)));
    }

    std::map<std::string, std::string> environment() const
    {
        // HIDSIM_CLOSED names the file in which the stop tests later look up the paths of closed
        // devices, one to a line.
        auto env = preloadedDevices (config);
        env["HIDSIM_CLOSED"] = closed.getFullPathName().toStdString();
        return env;
    }

    // Writes the image file as a side effect and puts its path after the first word: { "flash",
    // "--all" } becomes flash, the path, --all. The list needs at least one word, because the
    // insert position is one past the beginning. Some tests call it just to have the image
    // written.
    std::vector<std::string> command (std::initializer_list<std::string> words)
    {
        imagePath = folder.write ("firmware.bin", image.build());
        std::vector<std::string> arguments (words);
        arguments.insert (arguments.begin() + 1, imagePath.toStdString());
        return arguments;
    }

    /// The first `reports` data records of the image.
    Bytes firstRecords (std::size_t reports) const
    {
        // Cuts the full list down to a prefix, so `reports` must not exceed the image's own count
        // (180 by default); a larger number would make resize() pad the result instead of cutting
        // it.
        auto records = expectedRecords (image);
        records.resize (reports * recordSize);
        return records;
    }

    // `folder` has to stay declared before `config` and `closed`: members are initialised in the
    // order of their declaration, and those two call folder.file() in their initialisers.
    TempFolder folder;
    hidsim::SampleImage image;
    // Empty until command() has run.
    juce::String imagePath;
    juce::File config = folder.file ("devices.conf");
    juce::File closed = folder.file ("closed.txt");
};

/// The summary's row of `path` (after its heading, the last line that begins with "device"):
/// its cells split at runs of spaces.
juce::StringArray summaryRow (const std::vector<std::string>& lines, const juce::String& path)
{
    // Stays at end() when no heading is found; the second loop then has nothing to walk and the
    // result is an empty array, which fails the caller's comparison.
    auto heading = lines.end();

    // There is no break on a match, so a later heading replaces an earlier line that happens to
    // begin with the same word.
    for (auto line = lines.begin(); line != lines.end(); ++line)
        if (line->rfind ("device ", 0) == 0)
            heading = line;

    for (auto line = heading; line != lines.end(); ++line)
    {
        // The trailing space keeps "sim:1" from matching a row of "sim:10".
        if (juce::String (*line).startsWith (path + " "))
        {
            juce::StringArray cells;
            // Padding between columns yields empty tokens, which are dropped here. Cell numbers
            // therefore hold only while the program prints a mark such as "-" for a cell without a
            // value, and while no value contains a space.
            cells.addTokens (juce::String (*line), " ", {});
            cells.removeEmptyStrings();
            return cells;
        }
    }

    return {};
}

} // namespace

TEST_F (SeveralDevices, FlashAllSumsUpInTheLanguageOfTheLocaleWithItsColumnsInLine)
{
    // At 200 microseconds a report, the 180 reports of the image take about 36 ms, so three runs
    // over two devices stay short.
    config.replaceWithText (device ("sim:1", "report_period_us = 200\n") + device ("sim:2", "report_period_us = 200\n"));

    // The headings and the summary in the locale's language; the results stay the names --json
    // gives. The table's columns line up on a terminal, where a Han character takes two columns.
    struct Case { const char* locale; const char* heading; const char* resultHeading; const char* summary; };
    // The literals are UTF-8 bytes, which is why each use below goes through fromUTF8; the plain
    // juce::String constructor is meant for ASCII text.
    const Case cases[] = {
        { "C",           "device",  "result", "2 devices: 2 succeeded, 0 did not" },
        { "zh_CN.UTF-8", "设备",    "结果",   "2 个设备：2 个成功，0 个未成功" },
        { "zh_TW.UTF-8", "設備",    "結果",   "2 個設備：2 個成功，0 個未成功" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.locale);
        auto env = environment();
        env["LANG"] = c.locale;
        const auto result = runCli (command ({ "flash", "--all" }), env);
        ASSERT_EQ (result.exitCode, 0) << result.err;

        // Decoded into juce::String so that prefixes are cut and widths measured on characters,
        // not on bytes.
        juce::StringArray lines;

        for (auto& line : linesOf (result.out))
            lines.add (juce::String::fromUTF8 (line.c_str()));

        ASSERT_FALSE (lines.isEmpty());
        EXPECT_EQ (lines[lines.size() - 1], juce::String::fromUTF8 (c.summary));

        const auto resultHeading = juce::String::fromUTF8 (c.resultHeading);
        // The table's heading is the last line that begins with it, its rows follow.
        auto heading = lines.end();

        for (auto line = lines.begin(); line != lines.end(); ++line)
            if (line->startsWith (juce::String::fromUTF8 (c.heading) + " "))
                heading = line;

        ASSERT_NE (heading, lines.end()) << result.out;
        // The space required on both sides means the result column has to be followed by another
        // one; it also keeps a longer word that contains the heading from matching.
        ASSERT_TRUE (heading->contains (" " + resultHeading + " ")) << *heading;
        // Measures the width of the text before the result heading in terminal columns. The
        // Chinese device heading, for example, is two characters but four columns, so a count of
        // characters would give a wrong position.
        const auto resultColumn = LabelColumn::columnsOf (heading->upToFirstOccurrenceOf (" " + resultHeading + " ", false, false));

        for (const juce::String path : { "sim:1", "sim:2" })
        {
            // The search starts at the heading, which keeps progress lines about the same device,
            // printed earlier, from being taken for its row.
            const auto row = std::find_if (heading, lines.end(), [&] (auto& line) { return line.startsWith (path + " "); });
            ASSERT_NE (row, lines.end()) << result.out;
            // Both cuts stop before the one space that precedes the cell, so equal widths mean
            // that heading and result start in the same column. Were " success " absent, the whole
            // row would be measured and the comparison would fail.
            EXPECT_EQ (LabelColumn::columnsOf (row->upToFirstOccurrenceOf (" success ", false, false)), resultColumn) << result.out;
        }
    }
}

// Runs the same check with two and with three devices, so that the counts in the summary are seen
// to follow the number of devices. Success has to leave standard error empty as well.
TEST_F (SeveralDevices, FlashAllWritesEveryDeviceByteForByteAndSumsUp)
{
    for (const int count : { 2, 3 })
    {
        SCOPED_TRACE (juce::String (count) + " devices");
        juce::StringArray paths;
        juce::String devices;

        for (int i = 0; i < count; ++i)
        {
            paths.add ("sim:" + juce::String (i + 1));
            // sim:1 and sim:2 appear in both rounds. Clearing their files first means that the
            // bytes compared below were received in this round.
            receivedFile (paths[i]).deleteFile();
            devices << device (paths[i], "report_period_us = 200\n");
        }

        config.replaceWithText (devices);
        const auto result = runCli (command ({ "flash", "--all" }), environment());

        ASSERT_EQ (result.exitCode, 0) << result.err;
        EXPECT_EQ (result.err, "");

        const auto lines = linesOf (result.out);
        ASSERT_FALSE (lines.empty());
        EXPECT_EQ (lines.back(), juce::String (count) + " devices: " + juce::String (count) + " succeeded, 0 did not");

        for (auto& path : paths)
        {
            EXPECT_EQ (dataReceivedBy (path), expectedRecords (image)) << path;
            // The row must have exactly six cells. The last one differs from run to run, so it is
            // compared with itself; if it were missing, the index would give an empty string and
            // the arrays would differ in length. substring (4) drops "sim:", leaving the part used
            // in the serial.
            EXPECT_EQ (summaryRow (lines, path), juce::StringArray (path, "SN-" + path.substring (4), "-", "-", "success",
                                                                    summaryRow (lines, path)[5]))
                << result.out;
        }
    }
}

// Mixes two good devices with two that fail in different ways, then checks the outcome at three
// places that must agree: the bytes received, the JSON records with their summary, and the
// process's exit code.
TEST_F (SeveralDevices, OneFailingDeviceStopsNoOtherAndTheWorstCauseIsTheExitCode)
{
    // Written side by side at one report per millisecond; the second fails at its 41st report,
    // the fourth cannot be opened (a lesser cause than a failed writing).
    config.replaceWithText (device ("sim:1", "report_period_us = 1000\n")
                            + device ("sim:2", "report_period_us = 1000\nfail_at_report = 40\nfail_count = 5\n")
                            + device ("sim:3", "report_period_us = 1000\n")
                            + device ("sim:4", "refuse_open = 1\n"));

    const auto result = runCli (command ({ "flash", "--all", "--json" }), environment());
    EXPECT_EQ (result.exitCode, toInt (ExitCode::writeFailed)) << result.err;

    EXPECT_EQ (dataReceivedBy ("sim:1"), expectedRecords (image));
    // Reports are counted from zero here: fail_at_report = 40 lets reports 0 to 39 through, which
    // makes 40 data records. No version request precedes them in this run, unlike in the station
    // tests.
    EXPECT_EQ (dataReceivedBy ("sim:2"), firstRecords (40));
    EXPECT_EQ (dataReceivedBy ("sim:3"), expectedRecords (image));
    EXPECT_TRUE (dataReceivedBy ("sim:4").empty());

    std::map<juce::String, juce::String> results;
    // Remains void until a summary record arrives, which the isObject() check below turns into a
    // clear failure instead of a row of zeros.
    juce::var summary;

    for (auto& record : recordsOf (result.out))
    {
        const auto event = record["event"].toString();
        const auto path = record["device"].toString();

        if (event == "progress" || event == "result")
        {
            EXPECT_EQ (record["serial"].toString(), "SN-" + path.substring (4)) << "records are keyed by path and serial";
        }

        if (event == "result")
            results[path] = record["result"].toString();
        else if (event == "summary")
            summary = record;
    }

    // Comparing whole maps also catches a device without a result and a result for an unexpected
    // path.
    EXPECT_EQ (results, (std::map<juce::String, juce::String> { { "sim:1", "success" }, { "sim:2", "write_failed" },
                                                                { "sim:3", "success" }, { "sim:4", "cannot_open_device" } }));
    ASSERT_TRUE (summary.isObject()) << result.out;
    EXPECT_EQ ((int) summary["devices"], 4);
    EXPECT_EQ ((int) summary["succeeded"], 2);
    EXPECT_EQ ((int) summary["failed"], 2);
    EXPECT_EQ (summary["result"].toString(), "write_failed");
    EXPECT_EQ ((int) summary["exit_code"], toInt (ExitCode::writeFailed));

    // One sentence per failed device, each naming it.
    EXPECT_EQ (linesOf (result.err).size(), 2u) << result.err;
    EXPECT_NE (result.err.find ("'sim:2'"), std::string::npos) << result.err;
    EXPECT_NE (result.err.find ("sim:4"), std::string::npos) << result.err;
}

// Both options contradict --all, so the program has to refuse the command line with a usage error
// and one sentence, before it has sent the device a single data record.
TEST_F (SeveralDevices, FlashAllTakesNeitherADeviceNorAWait)
{
    config.replaceWithText (device ("sim:1"));

    for (const auto& option : { "--device=sim:1", "--wait" })
    {
        const auto result = runCli (command ({ "flash", "--all", option }), environment());
        EXPECT_EQ (result.exitCode, toInt (ExitCode::usageError)) << option;
        expectOneSentence (result.err);
        EXPECT_TRUE (dataReceivedBy ("sim:1").empty());
    }
}

// Steers the program by its own progress records: the first signal is sent once both transfers are
// under way, the second once both have moved on after it. The first must only warn, the second
// must stop both transfers and still close the devices.
TEST_F (SeveralDevices, TwoInterruptsStopEveryTransferAndTheProgramClosesEveryDevice)
{
    // 3600 reports at one per millisecond take at least 3.6 seconds, which leaves room for both
    // signals before a transfer could finish by itself.
    image.payloadSize = 540 * 400;   // 3600 reports each, at one per millisecond
    config.replaceWithText (device ("sim:1", "report_period_us = 1000\n") + device ("sim:2", "report_period_us = 1000\n"));
    CliProcess child (command ({ "flash", "--all", "--json" }), environment());

    // The bytes each device has taken, as the progress records tell.
    std::map<juce::String, juce::int64> done { { "sim:1", 0 }, { "sim:2", 0 } };
    // Reads line by line, keeps the latest byte count per device in `done`, and tests the
    // condition after each line. It returns false when the output ends first, so a program that
    // exits early fails the assertion instead of leaving the test waiting.
    const auto readUntil = [&] (auto condition)
    {
        for (auto line = child.readLine(); line; line = child.readLine())
        {
            juce::var record;

            if (juce::JSON::parse (juce::String (*line), record).wasOk() && record["event"].toString() == "progress")
                done[record["device"].toString()] = (juce::int64) record["bytes_done"];

            if (condition())
                return true;
        }

        return false;
    };

    // Waiting for both devices matters for the message checked below: it speaks of 2 devices, so
    // both must have been partly written when the program stops.
    ASSERT_TRUE (readUntil ([&] { return done["sim:1"] > 0 && done["sim:2"] > 0; })) << child.standardError();
    ::kill (child.processId(), SIGINT);
    // A copy of the counts as read so far. The next wait needs both devices to pass these values,
    // as progress on one alone would not show that the other was left running.
    const auto atWarning = done;
    ASSERT_TRUE (readUntil ([&] { return done["sim:1"] > atWarning.at ("sim:1") && done["sim:2"] > atWarning.at ("sim:2"); }))
        << "the transfers go on after the warning";

    ::kill (child.processId(), SIGINT);
    EXPECT_EQ (child.waitForExit(), toInt (ExitCode::interrupted));
    EXPECT_NE (child.standardError().find ("leaves 2 devices without working firmware"), std::string::npos) << child.standardError();

    // The order in which two devices are closed is not fixed, hence the sort. The comparison takes
    // in the length, so a device closed twice would show up as a third entry.
    juce::StringArray closedPaths;
    closedPaths.addLines (closed.loadFileAsString());
    closedPaths.removeEmptyStrings();
    closedPaths.sort (false);
    EXPECT_EQ (closedPaths, juce::StringArray ("sim:1", "sim:2")) << "each device closed by the program, once";

    for (const auto* path : { "sim:1", "sim:2" })
    {
        const auto received = dataReceivedBy (path);
        EXPECT_LT (received.size(), expectedRecords (image).size()) << path << ": stopped long before the end";
    }
}

//==============================================================================
/// A running station: lines are read as they come.
class Station : public SeveralDevices
{
protected:
    Station()
    {
        // Runs after the base constructor and replaces its format. The version matches the
        // updated_version that stationDevice() sets, so a written unit reports the version of the
        // image.
        image.formatVersion = 2;
        image.version = "2.1.0";
    }

    /// A device that reports 1.0.0, and 2.1.0 once it has taken firmware.
    juce::String stationDevice (const juce::String& path, const juce::String& more = {}) const
    {
        return device (path, "updated_version = 2.1.0\n" + more);
    }

    // Builds the image through command(), so changes to `image` must come before this call,
    // whereas `config` may still change afterwards. It returns void because the ASSERT macros of
    // GoogleTest need that.
    void start (const std::vector<std::string>& more = {})
    {
        auto arguments = command ({ "station", "--log", log.getFullPathName().toStdString() });
        arguments.insert (arguments.end(), more.begin(), more.end());
        child = std::make_unique<CliProcess> (arguments, environment());
        ASSERT_TRUE (child->started());
    }

    /// Reads NDJSON records until one of `event` for `path` comes; its record, or a void one.
    juce::var waitForRecord (const juce::String& event, const juce::String& path)
    {
        // Lines that are not JSON, and records of other events or devices, are read and dropped.
        // The loop ends when the output does, and the void result then lets callers fail with
        // isVoid().
        for (auto line = child->readLine(); line; line = child->readLine())
        {
            juce::var record;

            if (juce::JSON::parse (juce::String (*line), record).wasOk() && record["event"].toString() == event
                && record["device"].toString() == path)
                return record;
        }

        return {};
    }

    /// Reads lines until one starts with `word` and names `path`; false when none came.
    bool waitForLine (const juce::String& word, const juce::String& path)
    {
        for (auto line = child->readLine(); line; line = child->readLine())
        {
            const juce::String text (*line);

            // The spaces around the path keep "sim:a" from matching a line about "sim:a2"; the one
            // after the word does the same for longer event names.
            if (text.startsWith (word + " ") && text.contains (" " + path + " "))
                return true;
        }

        return false;
    }

    // Reads the log afresh on each call, which lets a test poll it. Element 0 is the heading line,
    // results start at 1.
    std::vector<juce::StringArray> logLines() const
    {
        std::vector<juce::StringArray> lines;
        juce::StringArray text;
        text.addLines (log.loadFileAsString());
        text.removeEmptyStrings();

        // Commas within quotes do not split a field, and empty fields are kept. A row with an
        // empty port and an empty key_id therefore still counts nine fields, and the indexes used
        // by the tests hold.
        for (auto& line : text)
            lines.push_back (juce::StringArray::fromTokens (line, ",", "\""));

        return lines;
    }

    juce::File log = folder.file ("station.csv");
    std::unique_ptr<CliProcess> child;
};

// Takes one station through arrivals, a failure, a swap in place, an unplugging and a return. Each
// step waits for its own line of output before `config` changes again, which makes the order of
// the log rows predictable. The received files and the log are compared at the end, after the
// process has exited.
TEST_F (Station, WritesEachArrivalOnceUntilItIsUnpluggedAndLogsEveryResult)
{
    // The descriptions are kept as strings so that later versions of `config` can repeat them
    // unchanged; a device whose text stays the same stays plugged in.
    const auto a = stationDevice ("sim:a");
    const auto b = stationDevice ("sim:b", "fail_at_report = 41\nfail_count = 5\n");   // its version request is report 0
    const auto c = stationDevice ("sim:c");

    config.replaceWithText (a);
    start();
    ASSERT_TRUE (waitForLine ("success", "sim:a")) << child->standardOutput();

    config.replaceWithText (a + b);
    ASSERT_TRUE (waitForLine ("write_failed", "sim:b")) << child->standardOutput();

    // Written devices stay plugged in while the next one arrives.
    config.replaceWithText (a + b + c);
    ASSERT_TRUE (waitForLine ("success", "sim:c")) << child->standardOutput();

    // The simulator swaps sim:c for a fresh device at the same node in one enumeration: it
    // arrives again without having left. The arrival of sim:d shows the station looked since.
    config.replaceWithText (a + b + stationDevice ("sim:c", "release = 0x0101\n") + stationDevice ("sim:d"));
    ASSERT_TRUE (waitForLine ("success", "sim:d")) << child->standardOutput();

    // Unplugged and plugged in again: written again.
    config.replaceWithText (b + c + stationDevice ("sim:d"));
    ASSERT_TRUE (waitForLine ("unplugged", "sim:a")) << child->standardOutput();
    config.replaceWithText (a + b + c + stationDevice ("sim:d"));
    ASSERT_TRUE (waitForLine ("success", "sim:a")) << child->standardOutput();

    ::kill (child->processId(), SIGINT);
    // The failure of sim:b decides the exit code even though later units succeeded.
    EXPECT_EQ (child->waitForExit(), toInt (ExitCode::writeFailed)) << "the worst result of the run";

    // sim:a was written twice into one received file, so the expected bytes are the image's
    // records two times over. The copy `once` has to be taken before the insert, which would
    // otherwise read from the vector it is changing.
    auto twice = expectedRecords (image);
    const auto once = twice;
    twice.insert (twice.end(), once.begin(), once.end());
    EXPECT_EQ (dataReceivedBy ("sim:a"), twice);
    // Report 0 is the version request and fail_at_report is 41, so reports 1 to 40 were taken: 40
    // data records. A second attempt on the device would have added to them.
    EXPECT_EQ (dataReceivedBy ("sim:b"), firstRecords (40)) << "a failed device is not tried again while it stays\n" << child->standardOutput();
    EXPECT_EQ (dataReceivedBy ("sim:c"), once) << "arriving again without leaving is not a new arrival";
    EXPECT_EQ (dataReceivedBy ("sim:d"), once);

    const auto lines = logLines();
    // The heading and five results: sim:a counts twice, and the swap of sim:c adds none.
    ASSERT_EQ (lines.size(), 6u) << log.loadFileAsString();
    EXPECT_EQ (lines[0].joinIntoString (","), "time,device,port,serial,version_before,version_after,result,seconds,key_id");

    struct Row { const char* path; const char* serial; const char* after; const char* result; };
    const Row expected[] { { "sim:a", "SN-a", "2.1.0", "success" }, { "sim:b", "SN-b", "", "write_failed" },
                           { "sim:c", "SN-c", "2.1.0", "success" }, { "sim:d", "SN-d", "2.1.0", "success" },
                           { "sim:a", "SN-a", "2.1.0", "success" } };

    for (std::size_t i = 0; i < std::size (expected); ++i)
    {
        const auto& row = lines[i + 1];
        SCOPED_TRACE (row.joinIntoString (","));
        ASSERT_EQ (row.size(), 9);
        // fromISO8601 returns a time of zero for text it cannot parse, so a value above zero shows
        // that the column holds a readable time.
        EXPECT_TRUE (juce::Time::fromISO8601 (row[0]).toMilliseconds() > 0);
        EXPECT_EQ (row[1], expected[i].path);
        EXPECT_EQ (row[2], "") << "a simulated device is on no USB port";
        EXPECT_EQ (row[8], "") << "the image is not signed";
        EXPECT_EQ (row[3], expected[i].serial);
        EXPECT_EQ (row[4], "1.0.0");
        // A failed unit leaves this field empty, while the version before is logged for it too,
        // since that was asked before writing.
        EXPECT_EQ (row[5], expected[i].after);
        EXPECT_EQ (row[6], expected[i].result);
        EXPECT_GE (row[7].getDoubleValue(), 0.0);
    }
}

// Sends the signal while the only unit is being written. The update has to run to its end, with
// every byte delivered and its result logged, and the exit code is then 0 because nothing failed.
TEST_F (Station, TheFirstInterruptEndsTheStationOnceTheUpdateInProgressHasEnded)
{
    // At least 1.8 seconds of writing, so the signal sent after the "writing" line arrives well
    // inside the update.
    image.payloadSize = 540 * 200;   // 1800 reports, at one per millisecond
    config.replaceWithText (stationDevice ("sim:a", "report_period_us = 1000\n"));
    start();
    ASSERT_TRUE (waitForLine ("writing", "sim:a")) << child->standardOutput();

    ::kill (child->processId(), SIGINT);
    EXPECT_EQ (child->waitForExit(), 0) << child->standardError();
    EXPECT_NE (child->standardError().find ("the station stops once the update in progress has ended"), std::string::npos)
        << child->standardError();
    // The padding is part of the check: results are filled up to 18 characters, the length of
    // cannot_open_device, plus two spaces, so the path starts at offset 20.
    EXPECT_NE (child->standardOutput().find ("success             sim:a"), std::string::npos) << child->standardOutput();
    EXPECT_EQ (dataReceivedBy ("sim:a"), expectedRecords (image));
    EXPECT_EQ (logLines().size(), 2u);
}

TEST_F (Station, ADeviceTextCannotForgeAResultLineOrALogLine)
{
    // The serial carries a line end and what would read as another unit's success, an escape
    // sequence and a lone surrogate (device file escapes).
    config.replaceWithText (stationDevice ("sim:evil\\e[2J", "serial = X\\nsuccess             sim:forged  serial 1\\uD800\n"));
    start();
    // The bytes EF BF BD are the UTF-8 form of U+FFFD, the replacement character. It stands in the
    // output where the path has its escape character, and the rest of the path is kept.
    ASSERT_TRUE (waitForLine ("success", juce::String::fromUTF8 ("sim:evil\xef\xbf\xbd[2J"))) << child->standardOutput();

    ::kill (child->processId(), SIGINT);
    EXPECT_EQ (child->waitForExit(), 0) << child->standardError();

    const auto& out = child->standardOutput();
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (out.c_str(), static_cast<int> (out.size())));
    // ED A0 is how the surrogate D800 would begin if it were encoded like an ordinary character,
    // which valid UTF-8 does not allow.
    EXPECT_EQ (out.find ("\xed\xa0"), std::string::npos) << "no encoded surrogate";
    EXPECT_EQ (out.find ('\x1b'), std::string::npos);

    // rfind with position 0 matches at the start of the line alone. The forged text may appear
    // inside a line, as part of the serial, but must not begin one.
    for (auto& line : linesOf (out))
        EXPECT_NE (line.rfind ("success             sim:forged", 0), 0u) << "a forged line: " << line;

    // One line per result in the log, in nine columns.
    const auto lines = logLines();
    // A line end copied from the serial into the log would split the row and give three lines
    // here.
    ASSERT_EQ (lines.size(), 2u) << log.loadFileAsString();
    EXPECT_EQ (lines[1].size(), 9) << lines[1].joinIntoString (",");
    // The line end and the surrogate have each become one replacement character; the text between
    // them is logged as the device gave it.
    EXPECT_EQ (lines[1][3], juce::String::fromUTF8 ("X\xef\xbf\xbdsuccess             sim:forged  serial 1\xef\xbf\xbd"));

    const auto logText = log.loadFileAsString().toStdString();
    EXPECT_EQ (logText.find ("\xed\xa0"), std::string::npos) << "no encoded surrogate";
}

TEST_F (Station, FollowsEachUnitAcrossNodesAndLeavesAnUpToDateUnitAlone)
{
    // 20 blocks of 540 bytes with nine reports each make 180.
    const auto dataReports = static_cast<int> (image.payloadSize / 540 * 9);

    // Unit a restarts after its last report and is gone from sim:a.
    config.replaceWithText (stationDevice ("sim:a", "vanish_after_report = " + juce::String (1 + dataReports) + "\n"));
    start ({ "--json" });
    // Reaching "verifying" shows that the data has been written. Changing `config` sooner could
    // replace the unit in the middle of its transfer.
    ASSERT_FALSE (waitForRecord ("verifying", "sim:a").isVoid()) << child->standardOutput();

    // It comes back at sim:a2; another unit (b) takes the node sim:a; unit c arrives already
    // running the image's firmware.
    config.replaceWithText (stationDevice ("sim:a", "serial = SN-b\nreceived = " + receivedFile ("sim:b").getFullPathName() + "\n")
                            + device ("sim:a2", "serial = SN-a\nversion = 2.1.0\n")
                            + device ("sim:c", "version = 2.1.0\n"));

    std::map<juce::String, juce::var> results;   // by serial

    // Ends with three different serials or with the end of the output; in the second case the size
    // check below reports what was printed. Results are keyed by serial because units change nodes
    // in this test.
    while (results.size() < 3)
    {
        const auto line = child->readLine();

        if (! line)
            break;

        juce::var record;

        if (juce::JSON::parse (juce::String (*line), record).wasOk() && record["event"].toString() == "result")
            results[record["serial"].toString()] = record;
    }

    ::kill (child->processId(), SIGINT);
    EXPECT_EQ (child->waitForExit(), 0) << child->standardError();
    ASSERT_EQ (results.size(), 3u) << child->standardOutput();

    // a: found at its new node, where it reports the image's version.
    EXPECT_EQ (results["SN-a"]["result"].toString(), "success");
    EXPECT_EQ (results["SN-a"]["version_after"].toString(), "2.1.0");
    // b: a unit of its own, written once, though it sits at a's old node.
    EXPECT_EQ (results["SN-b"]["result"].toString(), "success");
    EXPECT_EQ (results["SN-b"]["version_before"].toString(), "1.0.0");
    // c: not written.
    EXPECT_EQ (results["SN-c"]["result"].toString(), "up_to_date");
    EXPECT_EQ ((int) results["SN-c"]["exit_code"], 0);

    // The argument picks a received file here, not a node: a.received holds what unit a took
    // before it vanished, and b.received what unit b took at the node sim:a.
    EXPECT_EQ (dataReceivedBy ("sim:a"), expectedRecords (image));
    EXPECT_EQ (dataReceivedBy ("sim:b"), expectedRecords (image));
    EXPECT_TRUE (dataReceivedBy ("sim:a2").empty()) << "unit a was written twice";
    EXPECT_TRUE (dataReceivedBy ("sim:c").empty()) << "an up-to-date unit was written";

    const auto lines = logLines();
    ASSERT_EQ (lines.size(), 4u) << log.loadFileAsString();
    juce::StringArray logged;

    for (std::size_t i = 1; i < lines.size(); ++i)
        logged.add (lines[i][3] + " " + lines[i][6]);

    // The three results may be logged in any order, so the rows are sorted before they are
    // compared.
    logged.sort (false);
    EXPECT_EQ (logged, juce::StringArray ({ "SN-a success", "SN-b success", "SN-c up_to_date" }));
}

//==============================================================================
// Units that are hard to tell apart: a serial two units share, a unit with two interfaces.

TEST_F (SeveralDevices, ASerialThatTwoUnitsShareNamesNeitherAndTheUsageErrorNamesBoth)
{
    // The later `serial` lines replace the defaults SN-1 and SN-2, giving two units one serial;
    // the third unit keeps one that is unique.
    config.replaceWithText (device ("sim:1", "serial = 000000000000\n") + device ("sim:2", "serial = 000000000000\n")
                            + device ("sim:3", "serial = SN-3\n"));

    // With two units to choose from, the program must not pick one. It refuses and names both
    // nodes, which the user can then pass instead.
    const auto shared = runCli (command ({ "flash", "--device=serial:000000000000" }), environment());
    EXPECT_EQ (shared.exitCode, toInt (ExitCode::usageError)) << shared.out << shared.err;
    expectOneSentence (shared.err);
    EXPECT_NE (shared.err.find ("'sim:1'"), std::string::npos) << shared.err;
    EXPECT_NE (shared.err.find ("'sim:2'"), std::string::npos) << shared.err;

    for (const auto* path : { "sim:1", "sim:2", "sim:3" })
        EXPECT_TRUE (dataReceivedBy (path).empty()) << path << " was written";

    // A serial of one unit names it; the node names a unit that shares its serial.
    for (const auto& [selector, path] : { std::pair ("--device=serial:SN-3", "sim:3"), std::pair ("--device=sim:2", "sim:2") })
    {
        const auto named = runCli (command ({ "flash", selector }), environment());
        EXPECT_EQ (named.exitCode, 0) << selector << "\n" << named.err;
        EXPECT_EQ (dataReceivedBy (path), expectedRecords (image)) << selector;
        receivedFile (path).deleteFile();
    }

    // Selecting sim:2 by its node must not have reached the unit that has the same serial.
    EXPECT_TRUE (dataReceivedBy ("sim:1").empty());
}

// Goes through the ways of choosing a target, namely --all, the serial, the node of the wrong
// interface and no option, over one unit that shows up as two nodes. Between runs the vendor
// interface's file is deleted, so each check sees the bytes of its own run.
TEST_F (SeveralDevices, AUnitWithTwoInterfacesIsOneTargetWrittenOnceThroughItsVendorInterface)
{
    // One unit, one serial: its keyboard collection (generic desktop page) sorts first.
    const auto unit = device ("sim:0-keyboard", "serial = 0042\nusage_page = 0x0001\nusage = 6\ninterface = 0\n")
                    + device ("sim:1-vendor", "serial = 0042\ninterface = 1\n");
    config.replaceWithText (unit);

    const auto all = runCli (command ({ "flash", "--all", "--json" }), environment());
    EXPECT_EQ (all.exitCode, 0) << all.err;

    // Counted apart from the path check, because a second result for the same node would pass that
    // one.
    int results = 0;

    for (auto& record : recordsOf (all.out))
    {
        if (record["event"].toString() == "result")
        {
            ++results;
            EXPECT_EQ (record["device"].toString(), "sim:1-vendor");
        }
    }

    EXPECT_EQ (results, 1) << "one unit, one result\n" << all.out;
    EXPECT_EQ (dataReceivedBy ("sim:1-vendor"), expectedRecords (image)) << "written once";
    EXPECT_TRUE (dataReceivedBy ("sim:0-keyboard").empty()) << "the keyboard collection was written";

    receivedFile ("sim:1-vendor").deleteFile();
    const auto bySerial = runCli (command ({ "flash", "--device=serial:0042" }), environment());
    EXPECT_EQ (bySerial.exitCode, 0) << bySerial.err;
    EXPECT_EQ (dataReceivedBy ("sim:1-vendor"), expectedRecords (image));
    EXPECT_TRUE (dataReceivedBy ("sim:0-keyboard").empty()) << "--device serial: picked the keyboard collection";

    // Its keyboard collection named by its node: refused, naming the interface to use.
    receivedFile ("sim:1-vendor").deleteFile();
    const auto keyboardNamed = runCli (command ({ "flash", "--device=sim:0-keyboard" }), environment());
    // The node exists, yet it is not one that firmware can be written through, so the answer is
    // noDevice and not a usage error.
    EXPECT_EQ (keyboardNamed.exitCode, toInt (ExitCode::noDevice)) << keyboardNamed.err;
    EXPECT_NE (keyboardNamed.err.find ("written through 'sim:1-vendor'"), std::string::npos) << keyboardNamed.err;
    EXPECT_TRUE (dataReceivedBy ("sim:1-vendor").empty());
    EXPECT_TRUE (dataReceivedBy ("sim:0-keyboard").empty());

    // Alone, it needs no --device: one unit fits.
    receivedFile ("sim:1-vendor").deleteFile();
    const auto alone = runCli (command ({ "flash" }), environment());
    EXPECT_EQ (alone.exitCode, 0) << alone.err;
    EXPECT_EQ (dataReceivedBy ("sim:1-vendor"), expectedRecords (image));
}

// First shows that a device flooding the program with input can still be written, then stops two
// further runs in different phases. Both stops have to end in the interrupted exit code with the
// device closed.
TEST_F (SeveralDevices, ADeviceThatNeverStopsSendingNeitherHoldsARunNorSurvivesAStop)
{
    // Its version cannot be asked (its answer could not be told from its own reports); the
    // data goes out all the same.
    image.formatVersion = 2;
    image.version = "2.1.0";
    config.replaceWithText (device ("sim:flood", "floods_input = 1\n"));

    // --no-verify leaves out the check after the update, which this device could not answer.
    const auto written = runCli (command ({ "flash", "--no-verify" }), environment());
    EXPECT_EQ (written.exitCode, 0) << written.err;
    EXPECT_EQ (dataReceivedBy ("sim:flood"), expectedRecords (image));

    // A transfer that runs long, stopped by SIGTERM while it writes, and a check after the
    // update (the device answers nothing the program takes), stopped by a first Ctrl+C.
    config.replaceWithText (device ("sim:flood", "floods_input = 1\nreport_period_us = 1000\n"));

    for (const auto& [phase, signalNumber] : { std::pair ("writing", SIGTERM), std::pair ("verifying", SIGINT) })
    {
        SCOPED_TRACE (phase);
        receivedFile ("sim:flood").deleteFile();
        // For the writing phase 3600 reports keep the transfer going for at least 3.6 seconds; for
        // the verifying phase 18 reports bring the run to its check almost at once. The size is
        // set before command() builds the image.
        image.payloadSize = std::string (phase) == "writing" ? 540 * 400 : 540 * 2;
        CliProcess child (command ({ "flash", "--json" }), environment());

        for (auto line = child.readLine(); line; line = child.readLine())
        {
            juce::var record;

            // While writing, a progress record serves as well as the phase's own record, since
            // both show that the transfer is under way.
            if (juce::JSON::parse (juce::String (*line), record).wasOk()
                && (record["event"].toString() == phase || (std::string (phase) == "writing" && record["event"].toString() == "progress")))
                break;
        }

        ::kill (child.processId(), signalNumber);
        // One signal is enough in either phase. A first Ctrl+C during writing would only warn, as
        // the test with two interrupts shows, which is why SIGTERM is used there.
        EXPECT_EQ (child.waitForExit(), toInt (ExitCode::interrupted)) << child.standardError();
        juce::StringArray closedPaths;
        closedPaths.addLines (closed.loadFileAsString());
        closedPaths.removeEmptyStrings();
        EXPECT_TRUE (closedPaths.contains ("sim:flood")) << "the device was closed by the program";
        // Removed so that the line left by the writing round cannot satisfy the check of the
        // verifying round.
        closed.deleteFile();
    }
}

// With one serial for two units, the node has to tell them apart. The test also covers the moment
// when one leaves and the serial becomes unique: the unit that stays must not be taken for a new
// arrival.
TEST_F (Station, UnitsThatShareASerialAreWrittenEachOnceWithAResultPerNode)
{
    config.replaceWithText (stationDevice ("sim:1", "serial = 000000000000\n") + stationDevice ("sim:2", "serial = 000000000000\n"));
    start ({ "--json" });

    std::map<juce::String, juce::var> results;   // by node

    while (results.size() < 2)
    {
        const auto line = child->readLine();

        if (! line)
            break;

        juce::var record;

        if (juce::JSON::parse (juce::String (*line), record).wasOk() && record["event"].toString() == "result")
            results[record["device"].toString()] = record;
    }

    ASSERT_EQ (results.size(), 2u) << child->standardOutput();

    // The other unit leaves: the serial of sim:1 is its own now, and it is the same unit still.
    // A unit that arrives after shows the station has looked since.
    config.replaceWithText (stationDevice ("sim:1", "serial = 000000000000\n") + stationDevice ("sim:3", "serial = SN-3\n"));
    // The order of the waits follows the station's output; waiting for sim:3 first would read past
    // the record that sim:2 was unplugged.
    EXPECT_FALSE (waitForRecord ("unplugged", "sim:2").isVoid()) << child->standardOutput();
    EXPECT_FALSE (waitForRecord ("result", "sim:3").isVoid()) << child->standardOutput();

    ::kill (child->processId(), SIGINT);
    EXPECT_EQ (child->waitForExit(), 0) << child->standardError();

    for (const auto* path : { "sim:1", "sim:2" })
    {
        SCOPED_TRACE (path);
        EXPECT_EQ (results[path]["result"].toString(), "success");
        EXPECT_EQ (results[path]["checked_device"].toString(), path) << "the check asked the node written, no other";
        EXPECT_EQ (dataReceivedBy (path), expectedRecords (image)) << "each unit written once";
    }

    const auto lines = logLines();
    // The heading, then sim:1, sim:2 and sim:3. A second writing of sim:1 after its twin left
    // would add a fifth line.
    ASSERT_EQ (lines.size(), 4u) << log.loadFileAsString();
    // The first two units may finish in either order, so their rows are sorted. sim:3 was plugged
    // in after both results had come, so its row is the last.
    juce::StringArray logged { lines[1][1], lines[2][1] };
    logged.sort (false);
    EXPECT_EQ (logged, juce::StringArray ("sim:1", "sim:2")) << "a line per node";
}

TEST_F (Station, TheResultColumnStandsApartFromThePath)
{
    // The longest result name beside a short one.
    config.replaceWithText (stationDevice ("sim:x", "refuse_open = 1\n") + stationDevice ("sim:y"));
    start();
    // Both results, in whichever order they come, before the stop.
    bool refusedSeen = false, writtenSeen = false;

    while (! (refusedSeen && writtenSeen))
    {
        const auto line = child->readLine();

        if (! line)
            break;

        // Each flag keeps its value once set, so the two lines may come in either order with
        // others between them.
        refusedSeen = refusedSeen || line->rfind ("cannot_open_device ", 0) == 0;
        writtenSeen = writtenSeen || line->rfind ("success ", 0) == 0;
    }

    ASSERT_TRUE (refusedSeen && writtenSeen) << child->standardOutput();
    ::kill (child->processId(), SIGINT);
    // The exit code is left unchecked, as the layout of the lines is what matters here.
    child->waitForExit();

    const auto lines = linesOf (child->standardOutput());
    // Gives the first line that begins with `start`, or an empty string, which the comparisons
    // below then print as a failure.
    const auto lineOf = [&] (const char* start)
    {
        const auto found = std::find_if (lines.begin(), lines.end(), [&] (auto& line) { return line.rfind (start, 0) == 0; });
        return found != lines.end() ? *found : std::string();
    };

    const auto refused = lineOf ("cannot_open_device");
    const auto written = lineOf ("success");
    EXPECT_EQ (refused.rfind ("cannot_open_device  sim:x  port -", 0), 0u) << refused;
    // Compares offsets within the two lines: cannot_open_device and two spaces take 20 characters,
    // and the shorter "success" has to be padded to the same offset.
    EXPECT_EQ (refused.find ("sim:x"), written.find ("sim:y")) << "the paths stand in one column\n" << child->standardOutput();
}

TEST_F (Station, AStationStartedWithoutStandardOutputLogsOnlyResults)
{
    config.replaceWithText (stationDevice ("sim:a"));
    const auto arguments = command ({ "station", "--log", log.getFullPathName().toStdString() });
    // The shell receives the program as $0 and its arguments as $@, closes standard output and
    // then replaces itself through exec. The process id therefore stays that of the program, which
    // the look into /proc and the signal below depend on.
    child = std::make_unique<CliProcess> (arguments, environment(),
                                          std::vector<std::string> { "/bin/sh", "-c", "exec \"$0\" \"$@\" >&-" });
    ASSERT_TRUE (child->started());
    // There is no output to wait for, so the log is polled until it holds the heading and one
    // result.
    ASSERT_TRUE (eventually ([&] { return logLines().size() >= 2; })) << log.loadFileAsString();
    // A newly opened file gets the lowest free descriptor. Were number 1 left free, the log could
    // be opened there, and what the program prints would end up in it.
    EXPECT_EQ (juce::File ("/proc/" + juce::String (child->processId()) + "/fd/1").getLinkedTarget().getFullPathName(), "/dev/null")
        << "the closed standard output is the null device";
    ::kill (child->processId(), SIGINT);
    EXPECT_EQ (child->waitForExit(), 0) << child->standardError();

    const auto lines = logLines();
    ASSERT_EQ (lines.size(), 2u) << log.loadFileAsString();
    EXPECT_EQ (lines[0].joinIntoString (","), StationLog::columnNames);
    EXPECT_EQ (lines[1][1], "sim:a");
    EXPECT_EQ (lines[1][6], "success");
    EXPECT_FALSE (log.loadFileAsString().contains ("station ")) << "the program's output went into its log";
}

// Makes a log disk that is full by a few bytes and follows one result through it: the line must
// not be left half written, no further unit may be taken while it waits, and after space is freed
// it must appear whole, ahead of the next unit's line.
TEST_F (Station, ALogLineIsWholeOrAbsentAndAStationThatCannotLogTakesNoFurtherUnit)
{
    if (std::system ("unshare -m --propagation private true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no private mount namespace here (unshare -m needs root): the full disk cannot be made";

    // The log on a tmpfs of two pages; a filler takes one, and the log file nearly fills the
    // other, so the first result fits only in part.
    const auto mounted = folder.file ("small");
    ASSERT_TRUE (mounted.createDirectory().wasOk());
    const auto header = std::string (StationLog::columnNames) + "\n";
    const auto prefill = folder.file ("prefill.csv");
    // Heading, filler and line end add up to 4096 - 40 = 4056 bytes, which leaves 40 in the page.
    // The part of the row from the path to the result, ",sim:a,,SN-a,1.0.0,2.1.0,success,",
    // already takes 33, so with the time in front the row does not fit.
    ASSERT_TRUE (prefill.replaceWithText (header + std::string (4096 - 40 - header.size() - 1, 'x') + "\n"));
    const auto logInside = mounted.getChildFile ("station.csv").getFullPathName().toStdString();
    // The steps are joined by && so that the station does not start unless the small disk was set
    // up. exec at the end keeps the process id, which the test uses for the signal and for the
    // path through /proc.
    const std::string script = "mount -t tmpfs -o size=8k tmpfs '" + mounted.getFullPathName().toStdString() + "' && cp '"
                      + prefill.getFullPathName().toStdString() + "' '" + logInside + "' && head -c 4096 /dev/zero > '"
                      + mounted.getChildFile ("filler").getFullPathName().toStdString() + "' && exec \"$0\" \"$@\"";

    config.replaceWithText (stationDevice ("sim:a"));
    const auto arguments = command ({ "station", "--log", logInside });
    child = std::make_unique<CliProcess> (arguments, environment(),
                                          std::vector<std::string> { "/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh", "-c", script });
    ASSERT_TRUE (child->started());

    // The files as the station sees them, in its mount namespace.
    const juce::File inside ("/proc/" + juce::String (child->processId()) + "/root" + mounted.getFullPathName());
    ASSERT_TRUE (waitForLine ("success", "sim:a")) << child->standardOutput() << child->standardError();
    ASSERT_TRUE (child->waitForError ("the station takes no more devices")) << child->standardError();

    // Another unit arrives, and the written one leaves: the look that notes it takes nobody.
    config.replaceWithText (stationDevice ("sim:b"));
    ASSERT_TRUE (waitForLine ("unplugged", "sim:a")) << child->standardOutput();
    std::this_thread::sleep_for (std::chrono::milliseconds (1500));   // another look or two: a unit taken would show
    // Looks at the raw bytes instead of the data records, so that even a version request would
    // count as the unit having been taken.
    EXPECT_TRUE (bytesOf (receivedFile ("sim:b")).empty()) << "a unit was taken while the log could not be written";

    const auto logText = [&] { return inside.getChildFile ("station.csv").loadFileAsString(); };
    // Equal to the prefilled text means that nothing of the row that did not fit was left behind.
    EXPECT_EQ (logText(), juce::String (prefill.loadFileAsString())) << "the line is in the log only in part";

    // Room is made: the waiting result goes in whole, and the station takes units again.
    ASSERT_TRUE (inside.getChildFile ("filler").deleteFile());
    ASSERT_TRUE (waitForLine ("success", "sim:b")) << child->standardOutput() << child->standardError();
    // The success line on the output may come before the log line is complete, so the file is
    // polled until the row is there with its line end.
    ASSERT_TRUE (eventually ([&] { return logText().endsWith ("\n") && logText().contains ("sim:b"); })) << logText();
    // Copied before the signal, because the file can no longer be reached through /proc once the
    // process has ended.
    const auto written = logText();

    ::kill (child->processId(), SIGINT);
    EXPECT_EQ (child->waitForExit(), 0) << child->standardError();
    EXPECT_NE (child->standardError().find ("the log can be written again"), std::string::npos) << child->standardError();

    juce::StringArray lines;
    lines.addLines (written);
    lines.removeEmptyStrings();
    // Heading, the prefilled line of x characters, then one row for each unit, which is why the
    // rows are looked up at 2 and 3.
    ASSERT_EQ (lines.size(), 4) << written;
    EXPECT_EQ (lines[0], StationLog::columnNames);

    for (const auto& [index, path] : { std::pair (2, "sim:a"), std::pair (3, "sim:b") })
    {
        const auto fields = juce::StringArray::fromTokens (lines[index], ",", "\"");
        ASSERT_EQ (fields.size(), 9) << lines[index];
        EXPECT_EQ (fields[1], path);
        EXPECT_EQ (fields[6], "success");
    }
}

//==============================================================================
// A station set up by its profile.

TEST_F (Station, RunsAsItsProfileSetsItUp)
{
    config.replaceWithText (stationDevice ("sim:a"));
    command ({ "station" });   // writes the image
    const auto profile = folder.file ("line.profile");
    // Both file names are relative, and the command line names nothing but the profile, so a
    // successful run shows that the paths were taken from the profile's folder.
    ASSERT_TRUE (profile.replaceWithText ("# bench 2\nimage = firmware.bin\nlog = profile.csv\nreinstall = no\nsettle = 2\n"));

    child = std::make_unique<CliProcess> (std::vector<std::string> { "station", "--profile", profile.getFullPathName().toStdString() },
                                          environment());
    ASSERT_TRUE (child->started());
    ASSERT_TRUE (waitForLine ("success", "sim:a")) << child->standardOutput();
    ::kill (child->processId(), SIGINT);
    EXPECT_EQ (child->waitForExit(), 0) << child->standardError();

    EXPECT_EQ (dataReceivedBy ("sim:a"), expectedRecords (image));
    juce::StringArray rows;
    rows.addLines (folder.file ("profile.csv").loadFileAsString().trim());
    ASSERT_EQ (rows.size(), 2) << "the log the profile names, relative to the profile's folder";
    // The fields run from the device to the result, with nothing between the path and the serial
    // because a simulated device has no port.
    EXPECT_TRUE (rows[1].contains (",sim:a,,SN-a,1.0.0,2.1.0,success,")) << rows[1];
}

TEST_F (Station, RefusesAProfileAtStartWithItsReason)
{
    // Called for its side effects: firmware.bin is written for the profiles to name, and
    // `imagePath` is set for the last case.
    command ({ "station" });
    const auto unsigned_ = folder.file ("unsigned.profile");
    ASSERT_TRUE (unsigned_.replaceWithText ("image = firmware.bin\nrequire-signature = yes\n"));
    const auto unknown = folder.file ("unknown.profile");
    ASSERT_TRUE (unknown.replaceWithText ("image = firmware.bin\nverify = no\n"));
    const auto missingImage = folder.file ("missing.profile");
    ASSERT_TRUE (missingImage.replaceWithText ("image = nothing-here.bin\n"));
    // Valid by itself, so the two cases that use it can fail only because of the extra argument
    // beside --profile.
    const auto good = folder.file ("good.profile");
    ASSERT_TRUE (good.replaceWithText ("image = firmware.bin\n"));

    struct Case
    {
        const char* name;
        std::vector<std::string> arguments;
        ExitCode code;
        // A part of the message, enough to tell that the refusal came for the intended reason;
        // several cases share the exit code usageError.
        const char* errorHas;
    };

    const Case cases[] {
        { "an unknown key",        { "station", "--profile", unknown.getFullPathName().toStdString() }, ExitCode::usageError,
          "line 2 of the station profile" },
        { "an unsigned image where the profile requires a signature",
          { "station", "--profile", unsigned_.getFullPathName().toStdString() }, ExitCode::signatureRefused, "signature" },
        { "an image that is not there", { "station", "--profile", missingImage.getFullPathName().toStdString() }, ExitCode::invalidImage,
          "does not exist" },
        { "no profile file",       { "station", "--profile", folder.file ("none").getFullPathName().toStdString() }, ExitCode::usageError,
          "does not exist; check its path" },
        { "an option beside it",   { "station", "--profile", good.getFullPathName().toStdString(), "--reinstall" }, ExitCode::usageError,
          "'--reinstall' cannot be given with --profile" },
        { "an IMAGE beside it",    { "station", "--profile", good.getFullPathName().toStdString(), imagePath.toStdString() },
          ExitCode::usageError, "takes no IMAGE with --profile" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = runCli (c.arguments, environment());
        EXPECT_EQ (result.exitCode, toInt (c.code)) << result.err;
        EXPECT_NE (result.err.find (c.errorHas), std::string::npos) << result.err;
        // A refused profile has to stop the program before it prints anything as a running
        // station.
        EXPECT_EQ (result.out, "");
    }
}
