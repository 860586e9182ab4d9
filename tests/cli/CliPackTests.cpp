// `pack` as a vendor's build script meets it: the console program as a real process makes an
// image, `info` shows it, `flash` writes it into a simulated device (tools/hidsim preload), and
// every refusal ends with its own sentence and leaves nothing behind.

#include "cli/CliOutput.h"
#include "cli/CliProcess.h"
#include "station/ExitCode.h"
#include "cli/SimulatedFlash.h"
#include "update/FirmwareImage.h"
#include "update/ImageFiles.h"

#include "SampleImage.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

using namespace testsupport;

// Each text is two lines and ends with a line end of its own. That last line end counts: `info
// --json` must return the text unchanged, and plain `info` shows it as one more empty line.
const std::string englishNotes = "Fixes the start after a power loss.\nWrites 20 % faster.\n";
const std::string simplifiedNotes = "修复断电后的启动。\n写入快 20%。\n";
const std::string traditionalNotes = "修復斷電後的啟動。\n寫入快 20%。\n";

/// The options of one `pack` run, as a test changes them.
struct PackRun
{
    // A map, so a test replaces a default by assigning to its name and drops it with erase. The
    // defaults alone make a valid run; without --format the program writes format 2.
    std::map<std::string, std::string> options {
        { "--vendor-id", "0x9527" }, { "--product-id", "0xc157" }, { "--manufacturer", "VEK" },
        { "--product", "Tarvonel" }, { "--version", "2.1.0" }, { "--post-update-delay", "1" },
    };
    // Words that take no value, such as --pad and --force; they go at the end of the command line.
    std::vector<std::string> flags;
};

// GoogleTest builds a new fixture object for each test, so a test may overwrite or delete these
// files without disturbing the next one. The program sees only what lies on disk: a test changes
// the firmware by rewriting firmware.raw, while `raw` stays as the reference to compare with.
class CliPack : public testing::Test
{
public:
    CliPack()
    {
        // `folder` and `raw` are declared at the end of the class but are initialised before this
        // body runs, so both are ready here.
        folder.write ("firmware.raw", raw);
        // replaceWithData stores the bytes as they are. replaceWithText can convert line ends, and
        // the notes would then no longer equal the constants they are compared with.
        folder.file ("en.txt").replaceWithData (englishNotes.data(), englishNotes.size());
        folder.file ("zh-cn.txt").replaceWithData (simplifiedNotes.data(), simplifiedNotes.size());
        folder.file ("zh-tw.txt").replaceWithData (traditionalNotes.data(), traditionalNotes.size());
    }

    std::string path (const char* name) const    { return folder.file (name).getFullPathName().toStdString(); }

    // The words after the program's name: command, input, output, the option pairs in the map's
    // sorted order, then the flags. `output` is passed on unchanged; pack() is what turns a file
    // name into a path inside the folder.
    std::vector<std::string> packArguments (const PackRun& run, const std::string& output) const
    {
        std::vector<std::string> arguments { "pack", path ("firmware.raw"), "-o", output };

        // Name and value are separate arguments and no shell is involved, so a value with spaces,
        // quotes or Chinese characters needs no escaping.
        for (auto& [name, value] : run.options)
            arguments.insert (arguments.end(), { name, value });

        arguments.insert (arguments.end(), run.flags.begin(), run.flags.end());
        return arguments;
    }

    // Runs the program to its end and returns the exit code with both streams. It asserts nothing
    // itself, so it serves for runs that must succeed and for runs that must be refused.
    CliRun pack (const PackRun& run = {}, const char* output = "image.bin")
    {
        return runCli (packArguments (run, path (output)));
    }

    // The default options plus all three notes files. The paths are absolute because the child
    // inherits the test runner's working directory, which is not this folder.
    PackRun withNotes() const
    {
        PackRun run;
        run.options["--notes-en"] = path ("en.txt");
        run.options["--notes-zh-cn"] = path ("zh-cn.txt");
        run.options["--notes-zh-tw"] = path ("zh-tw.txt");
        return run;
    }

    /// The folder's file names (hidden ones too), sorted: nothing but what a test made may be there.
    juce::StringArray fileNames() const
    {
        juce::StringArray names;

        // "x" need not exist; it only gives a path whose parent is the folder itself. The search
        // does not descend into subfolders but does list them by name, so a directory left behind
        // would show up too.
        for (auto& entry : folder.file ("x").getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (entry.getFileName());

        // StringArray's == depends on order, and a directory search promises none. sortedWith()
        // sorts in the same case-sensitive way, which makes the two lists comparable.
        names.sort (false);
        return names;
    }

    TempFolder folder;
    // 540 * 20 = 10800 bytes, exactly 20 blocks, so the default run needs no --pad and leaves no
    // bytes unsent.
    const Bytes raw = hidsim::SampleImage::payloadBytes (540 * 20, 17);
    // Must name exactly the files the constructor writes; the listings expected after a successful
    // run are built from it.
    const juce::StringArray inputs { "en.txt", "firmware.raw", "zh-cn.txt", "zh-tw.txt" };
};

// Takes `names` by value, so the fixture's `inputs` is not changed by the additions.
juce::StringArray sortedWith (juce::StringArray names, const juce::StringArray& more)
{
    names.addArray (more);
    names.sort (false);
    return names;
}

// Hashes with the system's sha256sum, so the program's own hash is checked against an independent
// one. The tool prints the hash, then spaces and the file name; the text before the first space is
// the hash. If the tool does not start, the returned sentence equals no hash and the comparison
// fails with a readable reason.
std::string sha256sumOf (const juce::File& file)
{
    juce::ChildProcess sum;

    if (! sum.start (juce::StringArray { "sha256sum", file.getFullPathName() }))
        return "sha256sum did not start";

    return sum.readAllProcessOutput().upToFirstOccurrenceOf (" ", false, false).toStdString();
}

/// The payload bytes of the data reports a device received: 60 bytes from byte 5 of each.
Bytes payloadReceived (const Bytes& records)
{
    const auto data = dataRecordsOf (records);
    Bytes payload;

    // Steps one record at a time and ignores an incomplete one at the end. With 60 payload bytes
    // in each, a 540-byte block takes 9 records and the 10800-byte firmware takes 180.
    for (std::size_t at = 0; at + recordSize <= data.size(); at += recordSize)
        payload.insert (payload.end(), data.begin() + static_cast<std::ptrdiff_t> (at + 5),
                        data.begin() + static_cast<std::ptrdiff_t> (at + 65));

    return payload;
}

} // namespace

//==============================================================================
TEST_F (CliPack, ImageWithNotesInThreeLanguagesIsShownByInfoAndFlashesTheRawPayload)
{
    const auto packed = pack (withNotes());

    ASSERT_EQ (packed.exitCode, 0) << packed.err;
    EXPECT_EQ (packed.err, "");
    EXPECT_EQ (packed.out, "wrote '" + path ("image.bin") + "': format 2, 9527:c157 \"VEK\" \"Tarvonel\", version 2.1.0, "
                           "20 blocks of 540 bytes, post-update delay 1 s, notes: en zh-CN zh-TW\n");
    EXPECT_EQ (fileNames(), sortedWith (inputs, { "image.bin" })) << "no temporary file left";

    // info, plain: every field as given, the English notes line by line.
    const auto info = runCli ({ "info", path ("image.bin") });
    ASSERT_EQ (info.exitCode, 0) << info.err;
    const auto lines = linesOf (info.out);
    const std::vector<std::string> expectedLines {
        "format version: 2",
        "device:         9527:c157",
        "manufacturer:   VEK",
        "product:        Tarvonel",
        "version:        2.1.0",
        "payload:        10800 bytes",
        "blocks sent:    20 of 540 bytes",
        "not sent:       0 bytes after the last whole block",
    };
    // Looks for each line anywhere in the output, so order and additional lines do not matter, but
    // the wording and the padding after each label do.
    for (auto& line : expectedLines)
        EXPECT_NE (std::find (lines.begin(), lines.end(), line), lines.end()) << line << "\n" << info.out;

    // The notes must be the last part of the output, since everything from the heading to the end
    // is compared. The empty third entry comes from the notes' own final line end followed by the
    // one that ends the output.
    const auto notesAt = std::find (lines.begin(), lines.end(), "notes (en):");
    ASSERT_NE (notesAt, lines.end()) << info.out;
    EXPECT_EQ (std::vector<std::string> (notesAt + 1, lines.end()),
               (std::vector<std::string> { "Fixes the start after a power loss.", "Writes 20 % faster.", "" }));

    // info --json in each language: the notes exactly as the files hold them.
    const std::pair<const char*, std::string> languages[] = { { "en", englishNotes }, { "zh-CN", simplifiedNotes }, { "zh-TW", traditionalNotes } };

    for (auto& [language, notes] : languages)
    {
        SCOPED_TRACE (language);
        // Only the language differs between the three runs; the other fields must come out the
        // same each time.
        const auto json = runCli ({ "info", path ("image.bin"), "--json", "--language", language });
        ASSERT_EQ (json.exitCode, 0) << json.err;
        const auto records = recordsOf (json.out);
        ASSERT_EQ (records.size(), 1u);
        const auto& r = records[0];

        EXPECT_EQ ((int) r["format_version"], 2);
        EXPECT_EQ (r["vendor_id"].toString(), "9527");
        EXPECT_EQ (r["product_id"].toString(), "c157");
        EXPECT_EQ (r["manufacturer"].toString(), "VEK");
        EXPECT_EQ (r["product"].toString(), "Tarvonel");
        EXPECT_EQ (r["version"].toString(), "2.1.0");
        EXPECT_EQ (r["notes"].toString().toStdString(), notes);
        EXPECT_EQ (r["payload_state"].toString(), "complete");
        EXPECT_EQ ((juce::int64) r["payload_size"], 10800);
        EXPECT_EQ ((juce::int64) r["bytes_not_sent"], 0);
        EXPECT_EQ (r["sha256"].toString().toStdString(), sha256sumOf (folder.file ("firmware.raw")))
            << "the payload is the raw file, byte for byte";
    }

    // flash into a device that reports the new version after its update.
    const auto config = folder.file ("devices.conf");
    // The identity matches the options given to `pack`. The device starts at 2.0.0 and is set to
    // report 2.1.0 after its update, the version in the image, which the last line of `flash` must
    // then name.
    const auto received = folder.file ("received.bin");
    config.replaceWithText ("[device]\npath = sim:pack\nvendor_id = 0x9527\nproduct_id = 0xc157\nmanufacturer = VEK\n"
                            "product = Tarvonel\nversion = 2.0.0\nupdated_version = 2.1.0\n");
    auto environment = preloadedDevices (config);
    // Names the file whose records payloadReceived() reads afterwards. The variables go only to
    // the child, so the test process keeps its own environment.
    environment["HIDSIM_RECEIVED"] = received.getFullPathName().toStdString();

    const auto flashed = runCli ({ "flash", path ("image.bin") }, environment);
    ASSERT_EQ (flashed.exitCode, 0) << flashed.err << flashed.out;
    EXPECT_EQ (linesOf (flashed.out).back(), "the firmware was written into 'sim:pack' (10800 bytes) and the device reports version 2.1.0.");
    EXPECT_EQ (payloadReceived (bytesOf (received)), raw) << "the device received exactly the raw firmware";
}

TEST_F (CliPack, APaddedFirmwareReachesTheDeviceWithErasedFlashAfterIt)
{
    // 540 * 3 + 7 = 1627 bytes: three whole blocks and 7 bytes of a fourth, which leaves 540 - 7 =
    // 533 bytes to pad.
    const auto odd = Bytes (raw.begin(), raw.begin() + 540 * 3 + 7);
    folder.write ("firmware.raw", odd);

    PackRun run;
    run.options["--format"] = "0";
    // The default delay has to go, because `pack` refuses a post-update delay in a format 0 image.
    run.options.erase ("--post-update-delay");
    run.flags = { "--pad" };

    const auto packed = pack (run);
    ASSERT_EQ (packed.exitCode, 0) << packed.err;
    EXPECT_EQ (packed.out, "wrote '" + path ("image.bin") + "': format 0, 9527:c157 \"VEK\" \"Tarvonel\", version 2.1.0, "
                           "4 blocks of 540 bytes (the last 533 bytes 0xFF padding), notes: none\n");

    const auto config = folder.file ("devices.conf");
    const auto received = folder.file ("received.bin");
    config.replaceWithText ("[device]\npath = sim:pack\nvendor_id = 0x9527\nproduct_id = 0xc157\nmanufacturer = VEK\n"
                            "product = Tarvonel\n");
    auto environment = preloadedDevices (config);
    environment["HIDSIM_RECEIVED"] = received.getFullPathName().toStdString();

    const auto flashed = runCli ({ "flash", path ("image.bin") }, environment);
    ASSERT_EQ (flashed.exitCode, 0) << flashed.err;

    // Growing 1627 bytes to 2160 with 0xFF adds the same 533 bytes that `pack` reported as
    // padding.
    auto expected = odd;
    expected.resize (540 * 4, 0xFF);
    EXPECT_EQ (payloadReceived (bytesOf (received)), expected);
}

//==============================================================================
TEST_F (CliPack, EveryRefusalNamesItsCauseAndLeavesNothingBehind)
{
    struct Case
    {
        const char* name;
        // Applied just before the run; it may alter the options, the files in the folder, or both.
        std::function<void (PackRun&, const CliPack&)> change;
        ExitCode expected;
        std::string errorStart;      ///< after "device-updater-cli: "
        // Text expected anywhere in the error. Left empty it adds no condition, because find()
        // matches an empty string at position 0.
        std::string errorHolds = {};
    };

    const auto setRaw = [] (std::size_t size)
    {
        return [size] (PackRun&, const CliPack& test)
        {
            test.folder.write ("firmware.raw", Bytes (size, 0x5A));
            // create() leaves an existing file as it is, so this matters only for size 0, where
            // the program must meet an empty file rather than a missing one.
            test.folder.file ("firmware.raw").create();   // an empty file too
        };
    };
    const auto setNotes = [] (const char* option, std::string bytes)
    {
        // The bytes are captured by value because the returned function outlives this call.
        // `option` stays a bare pointer, which is valid because the table passes string literals.
        return [option, bytes] (PackRun& run, const CliPack& test)
        {
            test.folder.file ("bad-notes.txt").replaceWithData (bytes.data(), bytes.size());
            run.options[option] = test.path ("bad-notes.txt");
        };
    };
    const auto setOption = [] (const char* option, std::string value)
    {
        return [option, value] (PackRun& run, const CliPack&) { run.options[option] = value; };
    };
    const auto leaveOut = [] (const char* option)
    {
        return [option] (PackRun& run, const CliPack&) { run.options.erase (option); };
    };

    // Values the command line cannot read end with usageError; readable values that are not
    // allowed, and problems with files, end with packRefused. So "soon" is a usage error while -1
    // is refused as a delay. Several cases sit just past a limit: a version of 21 characters where
    // 20 fit, notes one byte over 4 MiB, firmware of 539 and 541 bytes around one block. Where the
    // error begins with a quoted path, which differs between runs, errorStart holds only the quote
    // and errorHolds the fixed wording.
    const Case cases[] {
        // The command line.
        { "id without 0x",           setOption ("--vendor-id", "9527"), ExitCode::usageError, "'--vendor-id' takes a hexadecimal id" },
        { "id of five digits",       setOption ("--product-id", "0x1c157"), ExitCode::usageError, "'--product-id' takes a hexadecimal id" },
        { "format 1",                setOption ("--format", "1"), ExitCode::usageError, "'--format' takes 0 or 2" },
        { "delay not a number",      setOption ("--post-update-delay", "soon"), ExitCode::usageError, "'--post-update-delay' takes a whole number" },
        { "version left out",        leaveOut ("--version"), ExitCode::usageError, "'pack' needs --version TEXT" },
        { "manufacturer left out",   leaveOut ("--manufacturer"), ExitCode::usageError, "'pack' needs --manufacturer TEXT" },
        // The fields.
        { "vendor id 0",             setOption ("--vendor-id", "0x0000"), ExitCode::packRefused, "--vendor-id: the vendor id 0 names no device" },
        { "manufacturer too long",   setOption ("--manufacturer", std::string (127, 'M')), ExitCode::packRefused, "--manufacturer: the manufacturer text has 127 characters" },
        { "product not Latin-1",     setOption ("--product", "升级器"), ExitCode::packRefused, "--product: the product text holds the character" },
        { "version not dotted",      setOption ("--version", "2.1-beta"), ExitCode::packRefused, "--version: the version text \"2.1-beta\"" },
        { "version too long",        setOption ("--version", "10.20.30.40.50.60.789"), ExitCode::packRefused, "--version: the version text", "header field holds (20)" },
        { "delay over the clamp",    setOption ("--post-update-delay", "601"), ExitCode::packRefused, "--post-update-delay: the post-update delay of 601 seconds" },
        { "delay negative",          setOption ("--post-update-delay", "-1"), ExitCode::packRefused, "--post-update-delay: the post-update delay of -1 seconds is negative" },
        { "delay in format 0",       setOption ("--format", "0"), ExitCode::packRefused, "--post-update-delay: a format 0 image has no post-update block" },
        { "notes not UTF-8",         setNotes ("--notes-en", "Caf\xE9\n"), ExitCode::packRefused, "--notes-en: the English notes are not UTF-8" },
        { "notes with a marker",     setNotes ("--notes-zh-tw", "見 [/en]\n"), ExitCode::packRefused, "--notes-zh-tw: the Traditional Chinese notes hold the text \"[/en]\"" },
        { "notes file missing",      setOption ("--notes-zh-cn", "none.txt"), ExitCode::packRefused, "'none.txt' does not exist" },
        { "notes file too large",    setNotes ("--notes-en", std::string (4 * 1024 * 1024 + 1, 'n')), ExitCode::packRefused, "--notes-en: '", "more notes than the updater reads" },
        // The firmware.
        { "firmware empty",          setRaw (0), ExitCode::packRefused, "'", "the firmware payload is empty" },
        { "firmware under a block",  setRaw (539), ExitCode::packRefused, "'", "has 539 bytes, less than one 540-byte block" },
        { "firmware of a partial block", setRaw (541), ExitCode::packRefused, "'", "give --pad" },
        { "firmware missing",        [] (PackRun&, const CliPack& test) { test.folder.file ("firmware.raw").deleteFile(); },
                                     ExitCode::packRefused, "'", "firmware.raw' does not exist" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Undoes the previous case, which may have rewritten or deleted the firmware or left a
        // notes file, so the cases do not depend on their order.
        folder.write ("firmware.raw", raw);
        folder.file ("bad-notes.txt").deleteFile();

        PackRun run;
        c.change (run, *this);
        // Listed after the change, because the change itself may add bad-notes.txt or delete
        // firmware.raw.
        const auto before = fileNames();
        const auto result = runCli (packArguments (run, "image.bin"));

        EXPECT_EQ (result.exitCode, toInt (c.expected)) << result.err;
        EXPECT_EQ (result.out, "");
        expectOneSentence (result.err);
        // rfind() with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ (result.err.rfind ("device-updater-cli: " + c.errorStart, 0), 0u) << result.err;
        EXPECT_NE (result.err.find (c.errorHolds), std::string::npos) << result.err;
        EXPECT_EQ (fileNames(), before) << "no image and no temporary file";
    }
}

//==============================================================================
TEST_F (CliPack, AnExistingImageIsReplacedOnlyWithForceAndInOneStep)
{
    ASSERT_EQ (pack().exitCode, 0);
    const auto image = folder.file ("image.bin");
    const auto first = bytesOf (image);

    // A second name of the first image's file: replacing in place would change it too.
    const auto link = folder.file ("first-image.bin");
    // A hard link: both names lead to the same file data. Writing into that file would show under
    // both names, while renaming a new file over image.bin leaves this one with the old bytes.
    ASSERT_EQ (::link (image.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    PackRun newer;
    newer.options["--version"] = "2.2.0";

    const auto refused = pack (newer);
    EXPECT_EQ (refused.exitCode, toInt (ExitCode::packRefused));
    expectOneSentence (refused.err);
    EXPECT_EQ (refused.err, "device-updater-cli: '" + path ("image.bin") + "' exists and was left as it is; give --force to replace it.\n");
    EXPECT_EQ (bytesOf (image), first);

    // A refused field leaves the image as it was, even with --force.
    PackRun wrong = newer;
    // Refused for its text, as "2.1-beta" is in the table above. With --force given, the existing
    // file can no longer be the reason for the refusal.
    wrong.options["--version"] = "2.2.0-rc1";
    wrong.flags = { "--force" };
    EXPECT_EQ (pack (wrong).exitCode, toInt (ExitCode::packRefused));
    EXPECT_EQ (bytesOf (image), first);

    newer.flags = { "--force" };
    const auto replaced = pack (newer);
    ASSERT_EQ (replaced.exitCode, 0) << replaced.err;

    FirmwareImage reread;
    // Reads the image with the updater's own class instead of `info`, so the check does not rest
    // on the console program's output.
    ASSERT_TRUE (reread.open (image.getFullPathName()));
    EXPECT_EQ (reread.getHeader().version, "2.2.0");
    EXPECT_EQ (bytesOf (link), first) << "the new image took the name in one step; the old file was never rewritten";
    EXPECT_EQ (fileNames(), sortedWith (inputs, { "first-image.bin", "image.bin" })) << "no temporary file left";
}

TEST_F (CliPack, AnImageThatCannotBeWrittenIsToldAndLeavesNothing)
{
    folder.file ("folder.bin").createDirectory();
    // Taken with folder.bin already there, since the listing includes directories.
    const auto before = fileNames();

    const auto intoFolder = pack ({}, "folder.bin");
    EXPECT_EQ (intoFolder.exitCode, toInt (ExitCode::packRefused));
    expectOneSentence (intoFolder.err);
    EXPECT_NE (intoFolder.err.find ("is a folder"), std::string::npos) << intoFolder.err;

    // The parent folder does not exist. If `pack` created it, "missing" would appear in the final
    // listing and fail the test.
    const auto noFolder = pack ({}, "missing/image.bin");
    EXPECT_EQ (noFolder.exitCode, toInt (ExitCode::packRefused));
    expectOneSentence (noFolder.err);
    EXPECT_NE (noFolder.err.find ("cannot be written"), std::string::npos) << noFolder.err;

    EXPECT_EQ (fileNames(), before);
}
