// `flash` as a user or a script meets it: the console program as a real process, its hidapi
// simulated (tools/hidsim preload), the reports it wrote read back from the device's record.

#include "cli/CliOutput.h"
#include "cli/CliProcess.h"
#include "station/ExitCode.h"
#include "cli/SimulatedFlash.h"
#include "device/DeviceWriteLock.h"
#include "update/ImageFiles.h"
#include "resources/Catalogues.h"

#include "SampleImage.h"

#include <gtest/gtest.h>

#include <chrono>

#include <csignal>
#include <memory>
#include <thread>

namespace
{

using namespace testsupport;

// A test describes the simulated devices in `config`, writes a sample image, runs the console
// program as a child process and reads back what the device recorded. The child learns the files'
// paths from environment(), so the devices have to be described before it looks for them, except
// where a test wants one to turn up late.
class CliFlash : public testing::Test
{
protected:
    CliFlash()
    {
        image.formatVersion = 0;
        // That makes 10900 bytes, of which the 20 whole blocks go out: 540 * 20 = 10800, the
        // number in the verdicts and in the byte totals the tests expect.
        image.payloadSize = 540 * 20 + 100;   // the last 100 bytes are never sent
        image.seed = 11;
    }

    // Returned by value, so a test can change the language or the recording file in its own copy
    // without touching later runs.
    std::map<std::string, std::string> environment() const
    {
        auto env = preloadedDevices (config);
        env["HIDSIM_RECEIVED"] = received.getFullPathName().toStdString();
        env["HIDSIM_CLOSED"] = closed.getFullPathName().toStdString();
        return env;
    }

    // The image path is read at the call, so `imagePath` must be set before; an argument list
    // built earlier keeps the path it was given.
    std::vector<std::string> flash (std::vector<std::string> options) const
    {
        options.insert (options.begin(), { "flash", imagePath.toStdString() });
        return options;
    }

    // Builds the image from the fields as they stand now, so a test sets format, version and size
    // before it calls this.
    CliRun run (std::vector<std::string> options)
    {
        imagePath = folder.write ("firmware.bin", image.build());
        return runCli (flash (std::move (options)), environment());
    }

    Bytes receivedBytes() const     { return bytesOf (received); }

    /// Starts `flash --json` of `blocks` blocks into a device that takes one report per millisecond.
    std::unique_ptr<CliProcess> startSlowFlash (std::uint32_t blocks)
    {
        // A block goes out as 9 reports (20 blocks make the 180 records counted in the verdict
        // test), so at 1 ms each 100 blocks take about 0.9 s and 400 about 3.6 s. That is the time
        // a test has to act on the running transfer. The size stays changed afterwards, which lets
        // expectedRecords (image) match what was sent.
        image.payloadSize = 540 * blocks;
        config.replaceWithText (deviceSection (image, "sim:cli", "report_period_us = 1000\n"));
        imagePath = folder.write ("firmware.bin", image.build());
        return std::make_unique<CliProcess> (flash ({ "--json" }), environment());
    }

    // Tests compare the whole list, so a device closed twice fails as surely as one not closed by
    // the program.
    juce::StringArray closedPaths() const
    {
        juce::StringArray lines;
        lines.addLines (closed.loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    // Declared first: the file members below are initialised from it, in the order of declaration,
    // and it is destroyed after them.
    TempFolder folder;
    hidsim::SampleImage image;
    juce::String imagePath;
    juce::File config = folder.file ("devices.conf");
    juce::File received = folder.file ("received.bin");
    juce::File closed = folder.file ("closed.txt");
};

} // namespace

TEST_F (CliFlash, WritesEveryWholeBlockByteForByteWithAPlainLinePerTenPercent)
{
    config.replaceWithText (deviceSection (image, "sim:cli"));
    const auto result = run ({});

    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.err, "");
    EXPECT_EQ (receivedBytes(), expectedRecords (image));
    EXPECT_EQ (closedPaths(), juce::StringArray ("sim:cli")) << "one open, closed again";

    // The device, a line per 10 % passed (progress that comes in a burst passes several at
    // once: one line), the verdict.
    const auto lines = linesOf (result.out);
    ASSERT_GE (lines.size(), 3u) << result.out;
    EXPECT_EQ (lines.front(), "device    1234:abcd  sim:cli  port -  VEK  Sample Device  serial -  release 0100");
    EXPECT_EQ (lines.back(), "the firmware was written into 'sim:cli' (10800 bytes) and the device has finished the update.");

    // Starting at 0 means the first progress line must show at least 10 %. A line at 37 % after
    // one at 31 % would fail, since both give 3. The loop leaves out the first line, the device,
    // and the last, the verdict.
    int lastTens = 0;
    for (auto line = lines.begin() + 1; line != lines.end() - 1; ++line)
    {
        const auto percent = juce::String (*line).upToFirstOccurrenceOf ("%", false, false).getIntValue();
        EXPECT_GT (percent / 10, lastTens) << *line;
        lastTens = percent / 10;
    }

    // 10800 / 1024 is 10.547, shown as 10.55. Searching backwards from position 0 can match only
    // at the line's start, so what follows the sizes is left open.
    EXPECT_EQ (lines[lines.size() - 2].rfind ("100%  10.55 KB of 10.55 KB", 0), 0u) << "the bytes sent: 20 blocks of 540";
}

TEST_F (CliFlash, TheVerdictIsInTheUsersLanguageAndItsRecordKeepsItsNames)
{
    image.formatVersion = 2;
    image.version = "1.1.0";
    config.replaceWithText (deviceSection (image, "sim:cli", "updated_version = 1.1.0\n"));
    // Written here and not by run(), because the loop starts the program itself with a changed
    // environment.
    imagePath = folder.write ("firmware.bin", image.build());

    struct Case { const char* locale; const char* verdict; };
    const Case cases[] = {
        { "C",           "the firmware was written into 'sim:cli' (10800 bytes) and the device reports version 1.1.0." },
        { "zh_CN.UTF-8", "固件已写入 'sim:cli'（10800 字节），设备报告版本 1.1.0。" },
        { "zh_TW.UTF-8", "韌體已寫入 'sim:cli'（10800 位元組），設備回報版本 1.1.0。" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.locale);
        auto env = environment();
        env["LANG"] = c.locale;

        // Each language writes the same image twice. With --reinstall a device that already
        // reports 1.1.0 is written all the same, where the verdict would otherwise be that it is
        // up to date.
        const auto plain = runCli (flash ({ "--reinstall" }), env);
        ASSERT_EQ (plain.exitCode, 0) << plain.err;
        // Only the last line is compared: trimming drops the final line break, and the cut after
        // the last remaining one drops the device and progress lines.
        EXPECT_EQ (juce::StringArray::fromLines (juce::String::fromUTF8 (plain.out.c_str())).joinIntoString ("\n").trim()
                       .fromLastOccurrenceOf ("\n", false, false), juce::String::fromUTF8 (c.verdict));

        const auto json = runCli (flash ({ "--reinstall", "--json" }), env);
        const auto records = recordsOf (json.out);
        ASSERT_FALSE (records.empty());
        EXPECT_EQ (records.back()["event"].toString(), "result");
        EXPECT_EQ (records.back()["result"].toString(), "success");
        EXPECT_EQ (records.back()["message"].toString(), juce::String::fromUTF8 (c.verdict));
    }
}

/// The catalogue's text of `key` with each {name} replaced, as the program's own sentences are made.
juce::String catalogueText (const char* catalogue, const char* key, const std::map<juce::String, juce::String>& fields)
{
    const juce::LocalisedStrings strings (juce::String::fromUTF8 (catalogue), false);
    // The empty fallback makes a missing key come back as an empty text and not as the key itself;
    // the caller checks for that.
    auto text = strings.translate (key, {});

    // The fields are replaced one after another in the order of their names, so a value holding
    // the {name} of a later field would have that replaced too.
    for (auto& [name, value] : fields)
        text = text.replace ("{" + name + "}", value);

    return text;
}

TEST_F (CliFlash, WaitingProgressDeviceAndRefusalLinesAreTheCataloguesTextsInChinese)
{
    config.replaceWithText (deviceSection (image, "sim:cli"));
    // Has to come before the table of cases, whose flash() calls copy the path into their argument
    // lists.
    imagePath = folder.write ("firmware.bin", image.build());
    const auto missing = folder.file ("missing.bin").getFullPathName();
    const auto aFolder = folder.file ("a-folder");
    ASSERT_TRUE (aFolder.createDirectory());

    struct Language { const char* locale; const char* catalogue; };
    const Language languages[] = {
        { "zh_CN.UTF-8", Catalogues::simplifiedChinese() },
        { "zh_TW.UTF-8", Catalogues::traditionalChinese() },
    };

    // Each: the command line, where the text is (stdout or stderr), its key and fields. A
    // field whose value is itself a catalogue's text names that key with a leading '@'.
    enum class Stream { out, err };
    struct Case { const char* what; std::vector<std::string> arguments; Stream stream; const char* key; std::map<juce::String, juce::String> fields; };
    const Case cases[] = {
        { "the progress line", flash ({}), Stream::out, "cli.progress.bytes", { { "done", "10.55 KB" }, { "total", "10.55 KB" } } },
        { "the device line", flash ({}), Stream::out, "cli.line.device",
          { { "id", "1234:abcd" }, { "path", "sim:cli" }, { "port", "-" }, { "manufacturer", "VEK" }, { "product", "Sample Device" },
            { "serial", "-" }, { "release", "0100" } } },
        { "waiting for a device at a port", flash ({ "--device", "port:9-9", "--wait=1" }), Stream::out, "cli.flash.waitingAtMost",
          { { "wanted", "@cli.selector.port" }, { "port", "9-9" }, { "seconds", "1" } } },
        { "a device at a port that is not there", flash ({ "--device", "port:9-9" }), Stream::err, "cli.flash.notConnected",
          { { "named", "@cli.selector.port" }, { "port", "9-9" } } },
        { "--all with --device", flash ({ "--all", "--device", "sim:cli" }), Stream::err, "cli.flash.allAlone", {} },
        { "a station's option beside its profile", { "station", "--profile", "station.ini", "--log", "results.csv" }, Stream::err,
          "cli.station.withProfile", { { "option", "--log" } } },
        { "an image that does not exist", { "flash", missing.toStdString() }, Stream::err, "cli.image.missing", { { "file", missing } } },
        { "a folder for an image", { "flash", aFolder.getFullPathName().toStdString() }, Stream::err, "cli.image.folder",
          { { "file", aFolder.getFullPathName() } } },
    };

    for (const auto& language : languages)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (language.locale) + ": " + c.what);
            auto fields = c.fields;

            // Turns "@cli.selector.port" into that key's own text with {port} replaced by 9-9,
            // which then fills {wanted} or {named} in the outer sentence. The lookup gets the
            // untouched c.fields, so it does not depend on which entries this loop has already
            // changed.
            for (auto& [name, value] : fields)
                if (value.startsWithChar ('@'))
                    value = catalogueText (language.catalogue, value.substring (1).toRawUTF8(), c.fields);

            const auto expected = catalogueText (language.catalogue, c.key, fields);
            ASSERT_TRUE (expected.isNotEmpty()) << c.key << " is in the catalogue";
            // The expected text is itself taken from the catalogue, so an entry left in English
            // would pass the comparison with the output; this check catches it.
            ASSERT_NE (expected, catalogueText (Catalogues::english(), c.key, fields)) << c.key << " is translated";

            auto env = environment();
            env["LANG"] = language.locale;
            const auto run = runCli (c.arguments, env);
            const auto shown = juce::String::fromUTF8 ((c.stream == Stream::out ? run.out : run.err).c_str());

            // Looks for the text anywhere in the stream, since the program prints other lines
            // around it.
            EXPECT_TRUE (shown.contains (expected)) << "expected: " << expected << "\nshown:\n" << shown;
        }
    }
}

TEST_F (CliFlash, JsonGivesOneRecordPerLineFromDeviceToResult)
{
    image.formatVersion = 2;
    image.version = "1.1.0";
    // Gives the run a finishing time of one second between the last block and the version check.
    image.postUpdateDelaySeconds = 1;
    config.replaceWithText (deviceSection (image, "sim:cli", "updated_version = 1.1.0\n"));
    const auto result = run ({ "--json" });

    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.err, "");

    const auto records = recordsOf (result.out);
    ASSERT_GE (records.size(), 4u);

    juce::StringArray events;
    // Keeps the first appearance of each event, so the comparison below checks their order
    // whatever the number of progress records.
    for (auto& r : records)
        events.addIfNotAlreadyThere (r["event"].toString());
    EXPECT_EQ (events, juce::StringArray ({ "device", "progress", "finishing", "verifying", "result" }));

    EXPECT_EQ (records.front()["path"].toString(), "sim:cli");

    // Below any real count, so a first record with 0 bytes done is accepted.
    juce::int64 lastDone = -1;
    for (auto& r : records)
    {
        if (r["event"].toString() != "progress")
            continue;

        EXPECT_EQ (r["device"].toString(), "sim:cli");
        EXPECT_EQ ((juce::int64) r["bytes_total"], 10800);
        EXPECT_GT ((juce::int64) r["bytes_done"], lastDone) << "progress never repeats or goes back";
        lastDone = r["bytes_done"];
    }
    EXPECT_EQ (lastDone, 10800);

    const auto& verdict = records.back();
    // Compared as an ordered list: a field of the result record that is added, removed, renamed or
    // moved fails here, as scripts may rely on them.
    EXPECT_EQ (keysOf (verdict), juce::StringArray ({ "event", "device", "checked_device", "result", "exit_code", "bytes_done", "bytes_total",
                                                      "message", "signature", "signer" }));
    EXPECT_EQ (verdict["signature"].toString(), "none");
    EXPECT_EQ (verdict["result"].toString(), "success");
    EXPECT_EQ ((int) verdict["exit_code"], 0);

    // The device was asked for its version before anything was written, and again after.
    EXPECT_EQ (records.front()["version"].toString(), "1.0.0");
    const auto bytes = receivedBytes();
    // Two whole records at least, so the range that leaves out the first and the last one below
    // cannot run backwards.
    ASSERT_GE (bytes.size(), 2 * recordSize);
    EXPECT_EQ (bytes[1], 'V');
    EXPECT_EQ (bytes[bytes.size() - recordSize + 1], 'V');
    // Between the two version requests there must be the image's data and nothing else.
    EXPECT_EQ (Bytes (bytes.begin() + recordSize, bytes.end() - recordSize), expectedRecords (image));
}

// Each cause is run against a newly built image and a rewritten device file, so that one case's
// damage does not carry over into the next.
TEST_F (CliFlash, EveryCauseEndsWithItsOwnExitCodeAndOneSentence)
{
    struct Case
    {
        const char* name;
        juce::String devices;              ///< the device file
        std::vector<std::string> options;
        ExitCode expected;
        // In records of recordSize bytes. A format 0 image causes no version request, so a run
        // refused before the transfer leaves 0, and the device set to fail at report 40 leaves 40.
        std::size_t recordsReceived;
        const char* imageBytes = nullptr;  ///< replaces the image file's contents
        std::size_t cutFromEnd = 0;        ///< bytes cut off the image file's end
    };

    const auto device = deviceSection (image, "sim:cli");

    const Case cases[] {
        { "not an image",          device, {}, ExitCode::invalidImage, 0, "not a firmware image at all" },
        { "incomplete image",      device, {}, ExitCode::invalidImage, 0, nullptr, 1 },
        { "no device",             {}, {}, ExitCode::noDevice, 0 },
        { "no device after wait",  {}, { "--wait=1" }, ExitCode::noDevice, 0 },
        { "named device absent",   device, { "--device", "sim:other" }, ExitCode::noDevice, 0 },
        { "two devices",           device + deviceSection (image, "sim:two"), {}, ExitCode::severalDevices, 0 },
        { "refused open",          deviceSection (image, "sim:cli", "refuse_open = 1\n"), {}, ExitCode::cannotOpenDevice, 0 },
        { "fails mid-way",         deviceSection (image, "sim:cli", "fail_at_report = 40\nfail_count = 5\n"), {}, ExitCode::writeFailed, 40 },
        { "wait is no number",     device, { "--wait=soon" }, ExitCode::usageError, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        config.replaceWithText (c.devices);
        // Otherwise the records of an earlier case could be counted in this one.
        received.deleteFile();

        auto bytes = image.build();
        // A single byte less is enough for the "incomplete image" case; 0 leaves the image whole.
        bytes.resize (bytes.size() - c.cutFromEnd);
        imagePath = folder.write ("firmware.bin", bytes);
        // Comes after the normal write, so these contents take the place of the built image.
        if (c.imageBytes != nullptr)
            juce::File (imagePath).replaceWithText (c.imageBytes);

        const auto result = runCli (flash (c.options), environment());
        EXPECT_EQ (result.exitCode, toInt (c.expected)) << result.err;
        expectOneSentence (result.err);
        EXPECT_EQ (receivedBytes().size(), c.recordsReceived * recordSize);
    }
}

TEST_F (CliFlash, WaitingLooksAgainByItselfForADeviceNothingReports)
{
    // A simulated device's arrival reaches neither libusb nor udev, as without a udev daemon:
    // only the wait's own looks can find it. It comes once the look made as the wait starts
    // is over (a wait that only listens for notices ends after its 20 s with no device).
    config.replaceWithText ({});
    imagePath = folder.write ("firmware.bin", image.build());
    // Started as a running child and not through runCli, because the device has to appear while
    // the program waits.
    CliProcess child (flash ({ "--json", "--wait=20" }), environment());
    ASSERT_TRUE (child.started());

    // Reading this record first makes sure that the wait has begun with no device in the file.
    const auto waiting = child.readLine();
    ASSERT_TRUE (waiting.has_value());
    EXPECT_NE (waiting->find ("\"event\":\"waiting\""), std::string::npos) << *waiting;

    std::this_thread::sleep_for (std::chrono::milliseconds (1500));
    config.replaceWithText (deviceSection (image, "sim:cli"));
    EXPECT_EQ (child.waitForExit(), 0);
    EXPECT_EQ (receivedBytes(), expectedRecords (image));
}

TEST_F (CliFlash, SeveralDevicesAreListedAndOnlyTheNamedOneIsWritten)
{
    config.replaceWithText (deviceSection (image, "sim:one") + deviceSection (image, "sim:two"));

    const auto refused = run ({ "--json" });
    EXPECT_EQ (refused.exitCode, toInt (ExitCode::severalDevices));
    const auto records = recordsOf (refused.out);
    // One record for each of the two candidates, then the result.
    ASSERT_EQ (records.size(), 3u);
    EXPECT_EQ (records[0]["event"].toString() + " " + records[1]["event"].toString(), "candidate candidate");
    juce::StringArray paths { records[0]["path"].toString(), records[1]["path"].toString() };
    // Sorted, so the test does not depend on the order in which the devices are found.
    paths.sort (false);
    EXPECT_EQ (paths.joinIntoString (" "), "sim:one sim:two");
    EXPECT_EQ (records[2]["result"].toString(), "several_devices");
    // Both simulated devices record into the same file, so an empty one shows that neither was
    // sent anything.
    EXPECT_TRUE (receivedBytes().empty());

    const auto chosen = run ({ "--device", "sim:two" });
    ASSERT_EQ (chosen.exitCode, 0) << chosen.err;
    // The recorded reports do not name their device; that it was sim:two is shown by the closed
    // path checked next.
    EXPECT_EQ (receivedBytes(), expectedRecords (image));
    EXPECT_EQ (closedPaths(), juce::StringArray ("sim:two"));
}

TEST_F (CliFlash, EachCandidateIsShownWithItsOwnVersion)
{
    // A format 2 image asks the devices for their versions: each candidate says its own.
    image.formatVersion = 2;
    image.version = "1.1.0";
    // The two sections differ in path and version only, so a version shown beside the wrong path
    // can be told apart.
    config.replaceWithText (deviceSection (image, "sim:one")
                            + deviceSection (image, "sim:two").replace ("version = 1.0.0", "version = 1.0.7"));

    const auto json = run ({ "--json" });
    EXPECT_EQ (json.exitCode, toInt (ExitCode::severalDevices));
    const auto records = recordsOf (json.out);
    ASSERT_EQ (records.size(), 3u);
    std::map<juce::String, juce::String> versions;

    // Filed by path, because the candidates may come in either order.
    for (int i = 0; i < 2; ++i)
        versions[records[(size_t) i]["path"].toString()] = records[(size_t) i]["version"].toString();

    EXPECT_EQ (versions["sim:one"], "1.0.0");
    EXPECT_EQ (versions["sim:two"], "1.0.7");

    const auto text = run ({});
    EXPECT_EQ (text.exitCode, toInt (ExitCode::severalDevices));
    juce::StringArray candidates;

    // In the text form the version is the last column and two spaces part the columns, so cutting
    // after the last pair leaves "version 1.0.0" or "version 1.0.7".
    for (auto& line : juce::StringArray::fromLines (juce::String (text.out)))
        if (line.startsWith ("candidate"))
            candidates.add (line.fromLastOccurrenceOf ("  ", false, false));

    candidates.sort (false);
    EXPECT_EQ (candidates.joinIntoString ("|"), "version 1.0.0|version 1.0.7") << text.out;
    EXPECT_TRUE (receivedBytes().empty() || dataRecordsOf (receivedBytes()).empty()) << "nothing but version requests";
}

TEST_F (CliFlash, ASecondWriterOfTheSameDeviceIsToldItIsBusy)
{
    // The first program writes slowly; the second one starts while it does.
    const auto firstProcess = startSlowFlash (100);
    auto& first = *firstProcess;
    ASSERT_TRUE (first.started());

    // Reads up to the first progress record: from then on the first program is known to be
    // writing. The loop also ends when the output does.
    for (auto line = first.readLine(); line && line->find ("\"progress\"") == std::string::npos; line = first.readLine()) {}

    // The second one has no usable runtime folder: the device's lock does not depend on it.
    auto secondEnvironment = environment();
    // A recording file of its own: its absence shows that the second program sent nothing, and the
    // first one's record stays unmixed.
    secondEnvironment["HIDSIM_RECEIVED"] = folder.file ("second.bin").getFullPathName().toStdString();
    secondEnvironment["XDG_RUNTIME_DIR"] = "/nonexistent";
    // Has to reach the device's lock while the first transfer, about 0.9 s long, still goes on.
    const auto second = runCli (flash ({}), secondEnvironment);

    EXPECT_EQ (second.exitCode, toInt (ExitCode::deviceBusy)) << second.err;
    expectOneSentence (second.err);
    EXPECT_FALSE (folder.file ("second.bin").exists()) << "the second program sent reports into the device";

    ASSERT_EQ (first.waitForExit(), 0) << first.standardError();
    // The refused second program must not have disturbed the first: its data is complete and in
    // order.
    EXPECT_EQ (receivedBytes(), expectedRecords (image));
}

TEST_F (CliFlash, TheFirstInterruptWarnsAndTheSecondStopsWithTheDeviceClosed)
{
    const auto childProcess = startSlowFlash (400);
    auto& child = *childProcess;
    ASSERT_TRUE (child.started());

    /// The bytes_done of the next progress record; -1 when the output ended first.
    const auto nextProgress = [&]
    {
        for (auto line = child.readLine(); line; line = child.readLine())
        {
            juce::var record;
            if (juce::JSON::parse (juce::String (*line), record).wasOk() && record["event"].toString() == "progress")
                return (juce::int64) record["bytes_done"];
        }

        return juce::int64 (-1);
    };

    // Waits until the transfer is under way, so the first signal meets a device that is being
    // written.
    ASSERT_GE (nextProgress(), 0);
    ::kill (child.processId(), SIGINT);

    // The transfer goes on after the warning.
    const auto atWarning = nextProgress();
    ASSERT_GT (atWarning, 0);
    // One higher count is not enough, as a record can have been written before the signal was
    // handled. The loop reads on until more than one block has followed: from 5400 it passes over
    // 5940 and stops at 6480. If the output ends, -1 leaves the loop and fails the next check.
    juce::int64 later = nextProgress();
    while (later >= 0 && later <= atWarning + 540)
        later = nextProgress();
    ASSERT_GT (later, atWarning) << child.standardError();
    EXPECT_NE (child.standardError().find ("press Ctrl+C again to stop anyway"), std::string::npos) << child.standardError();

    ::kill (child.processId(), SIGINT);
    EXPECT_EQ (child.waitForExit(), toInt (ExitCode::interrupted));

    const auto lines = linesOf (child.standardError());
    // The warning of the first interrupt and the closing sentence of the second, with nothing in
    // between.
    ASSERT_EQ (lines.size(), 2u) << child.standardError();
    EXPECT_NE (lines[1].find ("was interrupted after"), std::string::npos) << lines[1];

    const auto records = recordsOf (child.standardOutput());
    ASSERT_FALSE (records.empty());
    EXPECT_EQ (records.back()["result"].toString(), "interrupted");

    // Stopped between two reports, long before the end, and the device was closed by the
    // program rather than by the end of the process.
    const auto bytes = receivedBytes();
    EXPECT_EQ (bytes.size() % recordSize, 0u);
    EXPECT_LT (bytes.size(), expectedRecords (image).size());
    EXPECT_EQ (closedPaths(), juce::StringArray ("sim:cli"));
}

TEST_F (CliFlash, TheDevicesVersionAfterTheUpdateDecidesTheVerdict)
{
    struct Case
    {
        const char* name;
        const char* imageVersion;
        const char* deviceLines;          ///< after the device's own section
        std::vector<std::string> options;
        ExitCode expected;
        // False where the program must refuse after asking for the version and before the first
        // data record.
        bool dataSent;
    };

    // A device without updated_version goes on reporting 1.0.0 after the transfer: the data went
    // in, yet the verdict is notVerified, unless --no-verify leaves the check out. Image 0.9.0 is
    // older than the reported 1.0.0, so it is refused unless --allow-older is given.
    const Case cases[] {
        { "verified",                "2.1.0", "updated_version = 2.1.0\n", {},                  ExitCode::success,     true },
        { "still the old version",   "2.1.0", "",                          {},                  ExitCode::notVerified, true },
        { "check switched off",      "2.1.0", "",                          { "--no-verify" },   ExitCode::success,     true },
        { "older image refused",     "0.9.0", "updated_version = 0.9.0\n", {},                  ExitCode::olderImage,  false },
        { "older image allowed",     "0.9.0", "updated_version = 0.9.0\n", { "--allow-older" }, ExitCode::success,     true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        image.formatVersion = 2;
        image.version = c.imageVersion;
        config.replaceWithText (deviceSection (image, "sim:cli", c.deviceLines));   // the device reports 1.0.0 first
        received.deleteFile();

        const auto result = run (c.options);
        EXPECT_EQ (result.exitCode, toInt (c.expected)) << result.err;

        const auto bytes = receivedBytes();
        // The image's 20 blocks make 180 data records. The version requests that a format 2 image
        // brings are filtered out before counting.
        EXPECT_EQ (dataRecordsOf (bytes).size(), (c.dataSent ? 180u : 0u) * recordSize);

        if (c.expected == ExitCode::success)
        {
            EXPECT_EQ (result.err, "");
        }
        else
        {
            expectOneSentence (result.err);
        }
    }
}

TEST_F (CliFlash, ADeviceThatAlreadyRunsTheImageIsLeftAloneUnlessReinstalled)
{
    image.formatVersion = 2;
    image.version = "1.0.0";   // what the simulated device reports
    config.replaceWithText (deviceSection (image, "sim:cli"));

    const auto left = run ({ "--json" });
    // Nothing is written, and still the exit code is 0, as after a success; a script tells the two
    // apart by the record's result.
    ASSERT_EQ (left.exitCode, 0) << left.err;
    const auto records = recordsOf (left.out);
    ASSERT_FALSE (records.empty());
    EXPECT_EQ (records.back()["result"].toString(), "up_to_date");
    EXPECT_TRUE (records.back()["message"].toString().contains ("--reinstall")) << records.back()["message"].toString();
    EXPECT_TRUE (dataRecordsOf (receivedBytes()).empty()) << "nothing but the version request reached the device";

    const auto again = run ({ "--reinstall", "--json" });
    ASSERT_EQ (again.exitCode, 0) << again.err;
    EXPECT_EQ (recordsOf (again.out).back()["result"].toString(), "success");
    // The same image and device now get the complete data, so only the option made the difference.
    EXPECT_EQ (dataRecordsOf (receivedBytes()), expectedRecords (image));
}

TEST_F (CliFlash, NeitherAHangupNorAClosedOutputStopsTheTransfer)
{
    // A signalNumber of 0 means that no signal is sent.
    struct Case { const char* name; bool closeOutput; int signalNumber; };
    const Case cases[] { { "SIGHUP (the terminal closed)", false, SIGHUP },
                         { "| head -1 (nobody reads the output)", true, 0 },
                         { "both", true, SIGHUP } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Both recordings are removed, so that each case is compared with its own run alone.
        received.deleteFile();
        closed.deleteFile();
        // 300 blocks last about 2.7 s, enough for the signal or the closed output to fall within
        // the transfer.
        const auto child = startSlowFlash (300);
        ASSERT_TRUE (child->started());

        for (auto line = child->readLine(); line && line->find ("\"progress\"") == std::string::npos; line = child->readLine()) {}

        // Writing to a pipe that nobody reads raises SIGPIPE, which by default ends a process; the
        // transfer has to outlast that.
        if (c.closeOutput)
            child->closeStandardOutput();

        if (c.signalNumber != 0)
            ::kill (child->processId(), c.signalNumber);

        // The whole image goes in, and the exit code is the verdict, not a signal's.
        EXPECT_EQ (child->waitForExit(), 0) << child->standardError();
        EXPECT_EQ (receivedBytes(), expectedRecords (image));
        EXPECT_EQ (closedPaths(), juce::StringArray ("sim:cli")) << "the program closed the device itself";
    }
}

TEST_F (CliFlash, AnInterruptInTheFinishingTimeEndsWithoutAskingTheDeviceAnything)
{
    image.formatVersion = 2;
    image.version = "1.1.0";
    // Long enough for the signal to fall within the finishing time, which the interrupt then has
    // to cut short.
    image.postUpdateDelaySeconds = 60;
    config.replaceWithText (deviceSection (image, "sim:cli", "updated_version = 1.1.0\n"));
    imagePath = folder.write ("firmware.bin", image.build());
    CliProcess child (flash ({ "--json" }), environment());
    ASSERT_TRUE (child.started());

    // The finishing record follows the last block, so the data is complete when the signal is
    // sent.
    for (auto line = child.readLine(); line && line->find ("\"finishing\"") == std::string::npos; line = child.readLine()) {}

    ::kill (child.processId(), SIGINT);
    EXPECT_EQ (child.waitForExit(), toInt (ExitCode::interrupted)) << child.standardError();

    const auto records = recordsOf (child.standardOutput());
    ASSERT_FALSE (records.empty());
    EXPECT_EQ (records.back()["result"].toString(), "interrupted");
    EXPECT_TRUE (records.back()["message"].toString().contains ("cut short")) << records.back()["message"].toString();

    // The version request before the update, then the data; no request to a finishing device.
    const auto bytes = receivedBytes();
    // More than the one version request, so there is data left to compare after it is skipped.
    ASSERT_GT (bytes.size(), recordSize);
    // Takes in everything up to the end, so a version request sent after the data would show as a
    // record too many.
    EXPECT_EQ (Bytes (bytes.begin() + recordSize, bytes.end()), expectedRecords (image));
}
