/*
 * Exercises the settings functions on real files below a temporary home folder: where the settings
 * path leads, whole-file reads and writes, keyed records and JSON. The functions share one
 * settings path that persists between calls; the fixture sets it before each of its tests, and
 * some tests then move it. File names are resolved against that path, so it has to be set before a
 * named read or write can succeed. Most checks compare the bytes on disk or in the caller's
 * buffer, not just the returned value.
 */
#include "kit/SettingsFilesTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

TEST_F (SettingsFilesTest, SettingsLocationIsAFolderInDocumentsCreatedBeforeTheFirstWrite)
{
    // The fixture has only set the location and nothing has been written yet, so setting it is
    // what creates the folder.
    EXPECT_TRUE (settingsFolder().isDirectory());
    // With no file name given, the path ends in a separator, so a name can be appended directly.
    EXPECT_EQ (getSettingsPath(), settingsFolder().getFullPathName() + juce::File::getSeparatorString());
    EXPECT_EQ (getSettingsFile ("config.cfg"), settingsFolder().getChildFile ("config.cfg"));

    // Either slash separates folders. The file name becomes part of the settings path, but only
    // the folders above it are created.
    setSettingsLocation ("Vendor\\Tool", "state.bin");
    EXPECT_TRUE (home.getDocuments().getChildFile ("Vendor/Tool").isDirectory());
    EXPECT_EQ (fileFromPath (getSettingsPath()),
               home.getDocuments().getChildFile ("Vendor/Tool/state.bin"));
    EXPECT_FALSE (home.getDocuments().getChildFile ("Vendor/Tool/state.bin").exists());

    const auto custom = home.getFolder().getChildFile ("custom/place");
    // A path set directly is itself made into a folder and is returned as given, without a
    // trailing separator.
    setSettingsPath (custom.getFullPathName());
    EXPECT_TRUE (custom.isDirectory());
    EXPECT_EQ (getSettingsPath(), custom.getFullPathName());
}

TEST_F (SettingsFilesTest, ReadSettingsFileReportsMissingSizeOrBytesReadWithinTheBuffer)
{
    Bytes content (32);

    for (size_t i = 0; i < content.size(); ++i)
        content[i] = (juce::uint8) (i + 1);

    writeBytes (settingsFolder().getChildFile ("config.cfg"), content);

    // A size of zero or less asks for the file's length and leaves the buffer alone. Otherwise the
    // result is the number of bytes copied: 8 of 32 for size 8, and 32 for size 48. A missing file
    // gives -1 in either mode.
    struct Case { const char* name; int size; int expected; int bytesCompared; };
    const Case cases[] = {
        { "missing.cfg",  32, -1,  0 },
        { "missing.cfg",   0, -1,  0 },
        { "config.cfg",    0, 32,  0 },
        { "config.cfg",   -5, 32,  0 },
        { "config.cfg",    8,  8,  8 },
        { "config.cfg",   32, 32, 32 },
        { "config.cfg",   48, 32, 32 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " size " + juce::String (c.size));

        // The content runs from 1 to 32 and never equals 0xee, so a byte written beyond the
        // reported count shows up. With size 48, bytes 32 to 63 must still be 0xee.
        std::vector<juce::uint8> buffer (64, 0xee);
        EXPECT_EQ (readSettingsFile (buffer.data(), c.size, c.name), c.expected);

        for (int i = 0; i < 64; ++i)
            EXPECT_EQ (buffer[(size_t) i], i < c.bytesCompared ? content[(size_t) i] : 0xee) << "byte " << i;
    }
}

TEST_F (SettingsFilesTest, WriteSettingsFileReplacesTheWholeFileAndLeavesNoTemporaryFile)
{
    const Bytes longer (40, 'x');
    const Bytes shorter (32, 'y');

    EXPECT_TRUE (writeSettingsFile (longer.data(), (int) longer.size(), "config.cfg"));
    // The second content is 8 bytes shorter, so overwriting in place without truncating would
    // leave eight 'x' at the end.
    EXPECT_TRUE (writeSettingsFile (shorter.data(), (int) shorter.size(), "config.cfg"));

    EXPECT_EQ (fileBytes (settingsFolder().getChildFile ("config.cfg")), shorter);
    EXPECT_EQ (fileNamesIn (settingsFolder()), juce::StringArray ("config.cfg"));

    // A folder removed after start-up is made again.
    settingsFolder().deleteRecursively();
    EXPECT_TRUE (writeSettingsFile (shorter.data(), (int) shorter.size(), "config.cfg"));
    EXPECT_EQ (readSettingsFile (nullptr, 0, "config.cfg"), 32);

    // Size 0 removes the file.
    EXPECT_TRUE (writeSettingsFile (nullptr, 0, "config.cfg"));
    // -1 rather than 0 shows that the file is gone and not merely empty.
    EXPECT_EQ (readSettingsFile (nullptr, 0, "config.cfg"), -1);
}

TEST_F (SettingsFilesTest, KeyedRecordRoundTripAndItsExactLayout)
{
    const juce::uint8 data[] = { 10, 20, 30, 40, 50 };
    ASSERT_TRUE (writeKeyedRecordNamed ("GAIN", data, 5, "record.bin"));

    // Total length, key length, key, data length, data, with each number in four bytes, lowest
    // byte first. The total counts its own field: 4 + 4 + 4 + 4 + 5 = 21.
    const Bytes expected { 21, 0, 0, 0,  4, 0, 0, 0,  'G', 'A', 'I', 'N',  5, 0, 0, 0,  10, 20, 30, 40, 50 };
    EXPECT_EQ (fileBytes (settingsFolder().getChildFile ("record.bin")), expected);

    // The key must match whole and in case: "GAI" and "GAINS" both miss "GAIN". A short buffer
    // receives the first bytes and their count, while size 0 returns the full data length.
    struct Case { const char* key; int size; int expected; int bytesCompared; };
    const Case cases[] = {
        { "GAIN",  5,  5, 5 },
        { "GAIN", 64,  5, 5 },
        { "GAIN",  3,  3, 3 },
        { "GAIN",  0,  5, 0 },
        { "gain",  5, -1, 0 },
        { "Gain",  0, -1, 0 },
        { "GAI",   5, -1, 0 },
        { "GAINS", 5, -1, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " size " + juce::String (c.size));

        std::vector<juce::uint8> buffer (64, 0xee);
        EXPECT_EQ (readKeyedRecordNamed (c.key, buffer.data(), c.size, "record.bin"), c.expected);

        // Eight bytes are enough to see past the five of data; data[i] is read only below
        // bytesCompared, which never exceeds 5.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (buffer[(size_t) i], i < c.bytesCompared ? data[i] : 0xee) << "byte " << i;
    }

    // Without a path the record lives in the settings path itself; with one, in that file.
    const auto direct = home.getFolder().getChildFile ("direct.rec");
    setSettingsPath (direct.getFullPathName());
    // setSettingsPath has just made a folder of this name, which must go before a file can take
    // its place.
    direct.deleteRecursively();
    ASSERT_TRUE (writeKeyedRecord ("k", data, 2, {}));
    // Three four-byte lengths, a one-byte key and two bytes of data: 12 + 1 + 2 = 15.
    EXPECT_EQ (fileBytes (direct).size(), 15u);
    EXPECT_EQ (readKeyedRecord ("k", nullptr, 0, direct.getFullPathName()), 2);

    const auto other = home.getFolder().getChildFile ("sub/other.rec");
    ASSERT_TRUE (writeKeyedRecord ("key", data, 5, other.getFullPathName()));
    EXPECT_EQ (readKeyedRecord ("key", nullptr, 0, other.getFullPathName()), 5);
    EXPECT_EQ (readKeyedRecord ("key", nullptr, 0, "missing/nothing.rec"), -1);
}

// The limit applies on reading alone, so a successful write does not promise that the record can
// be read back. The file sizes, 270 and 271 bytes, show that both keys were stored in full.
TEST_F (SettingsFilesTest, KeysUpTo255BytesReadBackLongerOnesAreWrittenButNeverRead)
{
    const juce::uint8 data[] = { 1, 2, 3 };

    for (const auto keyLength : { 255, 256 })
    {
        SCOPED_TRACE (keyLength);
        const auto key = juce::String::repeatedString ("k", keyLength);

        ASSERT_TRUE (writeKeyedRecordNamed (key, data, 3, "long.bin"));
        EXPECT_EQ (settingsFolder().getChildFile ("long.bin").getSize(), 12 + keyLength + 3);

        juce::uint8 buffer[3] = {};
        EXPECT_EQ (readKeyedRecordNamed (key, buffer, 3, "long.bin"), keyLength <= 255 ? 3 : -1);
    }
}

TEST_F (SettingsFilesTest, DamagedKeyedRecordsAreRejectedWithoutReadingPastTheFile)
{
    const Bytes valid { 21, 0, 0, 0,  4, 0, 0, 0,  'G', 'A', 'I', 'N',  5, 0, 0, 0,  10, 20, 30, 40, 50 };

    // Each case edits a fresh copy of the valid record. The offsets follow its layout: total
    // length at 0, key length at 4 and, after the four-byte key, data length at 12.
    struct Case { const char* what; std::function<void (Bytes&)> damage; };
    const Case cases[] = {
        { "total length one more than the file",  [] (Bytes& b) { putInt (b, 0, 22); } },
        { "total length one less than the file",  [] (Bytes& b) { putInt (b, 0, 20); } },
        { "file cut short, length unchanged",     [] (Bytes& b) { b.resize (19); } },
        { "data length beyond the file",          [] (Bytes& b) { putInt (b, 12, 1000); } },
        { "data length shorter than the data",    [] (Bytes& b) { putInt (b, 12, 4); } },
        { "data length negative",                 [] (Bytes& b) { putInt (b, 12, 0xffffffffu); } },
        { "key length beyond the file",           [] (Bytes& b) { putInt (b, 4, 200); } },
        { "key length negative",                  [] (Bytes& b) { putInt (b, 4, 0x80000000u); } },
        { "shorter than any record",              [] (Bytes& b) { b = { 8, 0, 0, 0, 0, 0, 0, 0 }; } },
        { "empty file",                           [] (Bytes& b) { b.clear(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto bytes = valid;
        c.damage (bytes);
        writeBytes (settingsFolder().getChildFile ("record.bin"), bytes);

        // The buffer is larger than the false data length of 1000, so that case has to be rejected
        // by the file's size and not by the caller's buffer.
        std::vector<juce::uint8> buffer (2048, 0xee);
        EXPECT_EQ (readKeyedRecordNamed ("GAIN", buffer.data(), (int) buffer.size(), "record.bin"), -1);
        EXPECT_EQ (readKeyedRecordNamed ("GAIN", nullptr, 0, "record.bin"), -1);
        // Nothing may be copied before the record has been checked: a rejected read leaves the
        // whole buffer as it was.
        EXPECT_EQ (std::count (buffer.begin(), buffer.end(), 0xee), (long) buffer.size());
    }
}

TEST_F (SettingsFilesTest, JsonFileIsOneLineOfJsonFollowedByAZeroByte)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("name", "Device");
    object->setProperty ("gain", 0.125);
    object->setProperty ("list", juce::Array<juce::var> { 1, 2, 3 });
    // The var shares ownership of the object by reference count and frees it, so the test does not
    // delete it.
    const juce::var value (object);

    // A longer earlier file must not leave its tail behind.
    const Bytes longOld (4000, 'z');
    writeBytes (settingsFolder().getChildFile ("state.json"), longOld);

    ASSERT_TRUE (writeJsonFile (value, "state.json"));

    const auto bytes = fileBytes (settingsFolder().getChildFile ("state.json"));
    // The text is built with the same formatting the file must have: all on one line, with at most
    // 15 decimal places.
    const auto expectedText = juce::JSON::toString (value, true, 15);
    ASSERT_EQ (bytes.size(), expectedText.getNumBytesAsUTF8() + 1);
    EXPECT_EQ (bytes.back(), 0);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes.data(), (int) bytes.size() - 1), expectedText);
    EXPECT_FALSE (expectedText.containsChar ('\n'));

    // No length is passed, so the conversion stops at the zero byte; a file without it would be
    // read past its end here.
    const auto parsed = juce::JSON::parse (juce::String::fromUTF8 ((const char*) bytes.data()));
    EXPECT_EQ (parsed["name"].toString(), "Device");
    EXPECT_DOUBLE_EQ ((double) parsed["gain"], 0.125);
    EXPECT_EQ (fileNamesIn (settingsFolder()), juce::StringArray ("state.json"));
}

TEST_F (SettingsFilesTest, PathTextsBecomeFilesWithThePlatformSeparator)
{
    EXPECT_EQ (fileFromPath ("/opt/vendor\\tool/file.txt"), juce::File ("/opt/vendor/tool/file.txt"));
    // Doubled and trailing separators vanish, so two spellings of one path give equal files.
    EXPECT_EQ (fileFromPath ("/opt//vendor/"), juce::File ("/opt/vendor"));
    EXPECT_EQ (fileFromPath ({}), juce::File());

    EXPECT_EQ (appDataFile ("Vendor\\Tool/settings.json"),
               home.getApplicationData().getChildFile ("Vendor/Tool/settings.json"));
}

// A plain TEST, because the fixture's SetUp would set a location. The settings path outlives
// single tests, so it is cleared explicitly before the named operations are tried.
TEST (SettingsFilesWithoutPath, NamedOperationsFailWhileNoSettingsFolderIsSet)
{
    TemporaryHome home;
    setSettingsPath ({});
    ASSERT_TRUE (getSettingsPath().isEmpty());

    const juce::uint8 data[] = { 1 };
    EXPECT_FALSE (writeSettingsFile (data, 1, "config.cfg"));
    EXPECT_EQ (readSettingsFile (nullptr, 0, "config.cfg"), -1);
    // An empty path stands for the settings path, which is empty as well, so there is no file to
    // write to.
    EXPECT_FALSE (writeKeyedRecord ("k", data, 1, {}));
    EXPECT_EQ (readKeyedRecord ("k", nullptr, 0, {}), -1);
    EXPECT_FALSE (writeJsonFile (juce::var (1), "state.json"));
    EXPECT_EQ (getSettingsFile ("config.cfg"), juce::File());
}
