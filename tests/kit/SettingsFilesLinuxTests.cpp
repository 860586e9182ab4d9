// A replacement that fails part of the way through, made to fail by a file-size limit.

#include "kit/SettingsFilesTesting.h"

#include <csignal>
#include <sys/resource.h>

TEST_F (SettingsFilesTest, AFailedReplacementKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    const juce::uint8 oldData[] = { 1, 2, 3, 4, 5 };
    ASSERT_TRUE (writeKeyedRecordNamed ("GAIN", oldData, 5, "record.bin"));
    const auto before = fileBytes (settingsFolder().getChildFile ("record.bin"));

    // The file-size limit makes the temporary file's write fail part of the way through.
    rlimit original {};
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &original), 0);
    auto* previousHandler = std::signal (SIGXFSZ, SIG_IGN);

    rlimit limited = original;
    limited.rlim_cur = 1024;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &limited), 0);

    const std::vector<juce::uint8> bigData (8192, 0x5a);
    const auto recordWritten = writeKeyedRecordNamed ("GAIN", bigData.data(), (int) bigData.size(), "record.bin");
    const auto jsonWritten = writeJsonFile (juce::String::repeatedString ("j", 8192), "record.bin");
    const auto rawWritten = writeSettingsFile (bigData.data(), (int) bigData.size(), "record.bin");

    ::setrlimit (RLIMIT_FSIZE, &original);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (recordWritten);
    EXPECT_FALSE (jsonWritten);
    EXPECT_FALSE (rawWritten);
    EXPECT_EQ (fileBytes (settingsFolder().getChildFile ("record.bin")), before);
    EXPECT_EQ (readKeyedRecordNamed ("GAIN", nullptr, 0, "record.bin"), 5);
    EXPECT_EQ (fileNamesIn (settingsFolder()), juce::StringArray ("record.bin"));

    // Without the limit the same replacement goes through.
    EXPECT_TRUE (writeKeyedRecordNamed ("GAIN", bigData.data(), (int) bigData.size(), "record.bin"));
    EXPECT_EQ (readKeyedRecordNamed ("GAIN", nullptr, 0, "record.bin"), 8192);
    EXPECT_EQ (fileNamesIn (settingsFolder()), juce::StringArray ("record.bin"));
}
