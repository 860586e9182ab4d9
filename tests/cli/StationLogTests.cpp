// The station's CSV log and the worst of several results.

#include "cli/StationLog.h"
#include "update/ImageFiles.h"

#include <gtest/gtest.h>

namespace
{

using testsupport::TempFolder;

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

    const Case cases[] {
        { "plain",               { "/dev/hidraw3", "0042", "2.0.9", "2.1.0", ExitCode::success, 5.04 },
          "/dev/hidraw3,0042,2.0.9,2.1.0,success,5.0" },
        { "nothing known",       { "sim:a", "", "", "", ExitCode::writeFailed, 0.4 },
          "sim:a,,,,write_failed,0.4" },
        { "comma and quote",     { "sim:a", "A,\"1\"", "1.0", "", ExitCode::notVerified, 31.26 },
          "sim:a,\"A,\"\"1\"\"\",1.0,,not_verified,31.3" },
        { "formula openings",    { "sim:a", "=HYPERLINK(\"x\")", "+1", "@SUM(A1)", ExitCode::success, 1 },
          "sim:a,\"'=HYPERLINK(\"\"x\"\")\",'+1,'@SUM(A1),success,1.0" },
        { "line end and escape", { "sim:a", "A\n1", "\x1b[2J", "-", ExitCode::success, 1 },
          "sim:a,\"A\n1\",\xef\xbf\xbd[2J,'-,success,1.0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto line = StationLog::lineOf (c.result, noon);
        EXPECT_EQ (line.fromFirstOccurrenceOf (",", false, false), juce::String::fromUTF8 (c.fieldsAfterTime));
        EXPECT_EQ (juce::Time::fromISO8601 (line.upToFirstOccurrenceOf (",", false, false)), noon);
    }
}

TEST (StationLog, NamesTheColumnsOnceAndAppendsAcrossRuns)
{
    TempFolder folder;
    const auto file = folder.file ("bench.csv");
    const DeviceResult result { "sim:a", "A-1", "1.0.0", "2.1.0", ExitCode::success, 2.0 };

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

    for (const auto& unusable : { folder.file ("missing/bench.csv"), aFolder })
    {
        StationLog log (unusable);
        EXPECT_TRUE (log.open().failed()) << unusable.getFullPathName();
    }
}

TEST (WorstResult, ADeviceLeftWithoutFirmwareOutranksOneLeftAsItWas)
{
    struct Case
    {
        ExitCode a, b, worse;
    };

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
