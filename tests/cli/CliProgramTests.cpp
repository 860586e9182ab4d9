// The console program as a user or a script meets it: a real process without a display.

#include "cli/CliOutput.h"
#include "cli/CliProcess.h"
#include "station/ExitCode.h"
#include "trust/MinisignSecretKey.h"
#include "trust/TrustedKeyFolders.h"
#include "update/ImageFiles.h"

#include "SampleImage.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{

using namespace testsupport;

/// The SHA-256 of the bytes, by sha256sum: a second opinion beside juce::SHA256 in the program.
std::string sha256sumOf (const testsupport::TempFolder& folder, const std::vector<std::uint8_t>& bytes)
{
    // The path and file name go to sha256sum as an argument, so the bytes have to be in a real
    // file first. The name is fixed, so a second call with the same folder uses the same file
    // again.
    const auto path = folder.write ("digest-input.bin", bytes);
    juce::ChildProcess sum;

    // A failed start comes back as a sentence in place of the digest. The caller's EXPECT_EQ then
    // fails and shows that sentence, so a machine without sha256sum is easy to recognise.
    if (! sum.start (juce::StringArray { "sha256sum", path }))
        return "sha256sum did not start";

    // sha256sum prints the digest, a space and then the file name, so the text before the first
    // space is the digest alone. Reading all the output also waits for the process to finish.
    return sum.readAllProcessOutput().upToFirstOccurrenceOf (" ", false, false).toStdString();
}

} // namespace

//==============================================================================
TEST (CliProgram, HelpAndVersionSucceedWithoutADisplay)
{
    const auto help = runCli ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with". The same test is used for the subcommands' help further down.
    EXPECT_EQ (help.out.rfind ("Usage: device-updater-cli SUBCOMMAND", 0), 0u) << help.out;
    EXPECT_EQ (help.err, "");

    // Each code must stand right-aligned in five columns, then two spaces, then its meaning: code
    // 2 is looked for as four spaces, "2", two spaces and the text. A code added to allExitCodes
    // fails here until the help lists it.
    for (auto code : allExitCodes)
        EXPECT_NE (help.out.find (juce::String (toInt (code)).paddedLeft (' ', 5).toStdString() + "  " + meaningOf (code)),
                   std::string::npos) << "exit code " << toInt (code) << " is not in the help";

    const auto version = runCli ({ "--version" });
    EXPECT_EQ (version.exitCode, 0);
    // The compiler joins the three literals into one, which works because the macro is itself a
    // string literal. The comparison is of the whole output, so one extra line would fail.
    EXPECT_EQ (version.out, "device-updater-cli " JUCE_APPLICATION_VERSION_STRING "\n");
    EXPECT_EQ (version.err, "");
}

TEST (CliProgram, UsageErrorsExitWithTwoAndOneSentence)
{
    // The first row is a call without arguments, and the "info" row lacks its image. No test
    // writes an a.bin here, yet the "fr" row expects a usage error, not the invalid-image code a
    // missing file gives: the options are judged before the file is opened.
    const std::vector<std::vector<std::string>> commandLines {
        {}, { "flash" }, { "info" }, { "info", "a.bin", "--language", "fr" }, { "list", "--bogus" }
    };

    for (auto& arguments : commandLines)
    {
        // The trace names at most the first two words, for instance "info a.bin" for the row with
        // "--language fr", and gives the empty command line a text of its own.
        SCOPED_TRACE (arguments.empty() ? std::string ("(no arguments)") : arguments[0] + (arguments.size() > 1 ? " " + arguments[1] : ""));
        const auto run = runCli (arguments);

        EXPECT_EQ (run.exitCode, toInt (ExitCode::usageError));
        EXPECT_EQ (run.out, "");
        expectOneSentence (run.err);
    }
}

TEST (CliProgram, MessagesAreInTheLanguageOfTheLocaleOrOfLanguage)
{
    const std::string english = "'frobnicate' is not a subcommand; run 'device-updater-cli --help' to see the subcommands.";
    const std::string simplified = "'frobnicate' 不是子命令；运行 'device-updater-cli --help' 查看子命令。";
    const std::string traditional = "'frobnicate' 不是子命令；執行 'device-updater-cli --help' 查看子命令。";

    // The member expected is a reference to one of the three strings above, so those must live as
    // long as the table does.
    struct Case { const char* what; std::map<std::string, std::string> environment; std::vector<std::string> options; const std::string& expected; };
    // The rows fix the order of precedence: --language, LC_ALL, LC_MESSAGES, LANG. Each precedence
    // row gives the losing variable another language than the expected one: with LANG and
    // LC_MESSAGES both at zh_CN, English can come only from LC_ALL=C. The first row needs an
    // environment in which runCli sets no Chinese locale.
    const Case cases[] = {
        { "no locale",                      {},                                                        {}, english },
        { "LANG zh_CN",                     { { "LANG", "zh_CN.UTF-8" } },                             {}, simplified },
        { "LANG zh_SG",                     { { "LANG", "zh_SG.UTF-8" } },                             {}, simplified },
        { "LANG zh_TW",                     { { "LANG", "zh_TW.UTF-8" } },                             {}, traditional },
        { "LANG zh_HK",                     { { "LANG", "zh_HK.UTF-8" } },                             {}, traditional },
        { "LANG of another language",       { { "LANG", "fr_FR.UTF-8" } },                             {}, english },
        { "LC_MESSAGES before LANG",        { { "LANG", "zh_CN.UTF-8" }, { "LC_MESSAGES", "zh_TW.UTF-8" } }, {}, traditional },
        { "LC_ALL before both",             { { "LANG", "zh_CN.UTF-8" }, { "LC_MESSAGES", "zh_CN.UTF-8" }, { "LC_ALL", "C" } }, {}, english },
        { "--language before the locale",   { { "LANG", "zh_CN.UTF-8" } },                             { "--language", "en" }, english },
        { "--language=zh-TW",               {},                                                        { "--language=zh-TW" }, traditional },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The unknown subcommand comes first and the options after it, so --language has to take
        // effect even though the word before it is already an error.
        std::vector<std::string> arguments { "frobnicate" };
        arguments.insert (arguments.end(), c.options.begin(), c.options.end());
        const auto run = runCli (arguments, c.environment);

        EXPECT_EQ (run.exitCode, toInt (ExitCode::usageError));
        EXPECT_EQ (run.err, "device-updater-cli: " + c.expected + "\n");
    }
}

namespace
{

/// The text with what differs from run to run (key ids, the signing time) replaced by names.
std::string withoutRandomParts (const std::string& text)
{
    // The word borders matter: exactly 16 upper-case hexadecimal digits standing alone are
    // replaced, so a 64-digit digest stays as it is. "key id: 0123456789ABCDEF" becomes "key id:
    // KEYID".
    const auto keyIds = std::regex_replace (text, std::regex ("\\b[0-9A-F]{16}\\b"), "KEYID");
    // Only the digits after "timestamp:" go, so "timestamp:1700000000 file:img.bin" becomes
    // "timestamp:TIME file:img.bin" and the rest of the trusted comment is still compared.
    return std::regex_replace (keyIds, std::regex ("timestamp:[0-9]+"), "timestamp:TIME");
}

/// Whether the text holds a Han character (a CJK unified ideograph).
bool holdsHan (const std::string& text)
{
    // The loop must run over code points, not bytes, hence the conversion from UTF-8. Full-width
    // punctuation such as the colon U+FF1A lies outside the range, so a text with nothing Chinese
    // but its punctuation does not count.
    for (auto c : juce::String::fromUTF8 (text.c_str()))
        if (c >= 0x4e00 && c <= 0x9fff)
            return true;

    return false;
}

} // namespace

TEST (CliProgram, KeygenPackSignVerifyAndInfoSpeakTheLanguageOfTheLocale)
{
    // In each language, in this order (a step needs the files of the steps before it), every
    // subcommand's success and one of its errors: in English exactly the text it has always
    // been, in each Chinese the catalogue's (Han characters, not the English text).
    testsupport::TempFolder folder;
    hidsim::SampleImage plain;
    // This process asks for the folder, and the program under test must print the same one in
    // keygen's closing sentence. That program runs with another HOME and XDG_CONFIG_HOME, so the
    // English step holds only if the folder does not follow those two.
    const auto trustedFolder = TrustedKeyFolders::system().getFullPathName().toStdString();
    // An encrypted secret key, cheap to derive (the program asks its password before that).
    const auto encryptedKey = MinisignSecretKey::generate()->toEncryptedText ("password", { 32768, 16777216 });
    // The text is dereferenced for every language below, so an empty optional has to stop the test
    // here.
    ASSERT_TRUE (encryptedKey.has_value());

    enum class Stream { out, err };
    // The field english is the expected text after withoutRandomParts, so it is written with KEYID
    // and TIME. Only the stream named in the step is compared; the other one is not looked at.
    struct Step { const char* what; std::vector<std::string> arguments; ExitCode exitCode; Stream stream; std::string english; };
    // The steps are built anew for each language because the paths in the arguments and in the
    // expected sentences contain that language's folder.
    const auto stepsIn = [&] (const std::string& d)
    {
        const std::string e = "device-updater-cli: ";
        // Both commands that refuse an unsigned image end with this text. They differ in what
        // comes before it: verify gives the bare path, info puts it in quotes.
        const std::string notSigned = "is not signed: there is no plain.bin.minisig beside it; ask its maker for the signature, "
                                      "or sign it with 'device-updater-cli sign'.\n";
        // The first keygen writes k.pub and k.sec, which makes the second one fail. The first pack
        // writes img.bin, which the later pack must refuse to replace and which sign and verify
        // then use. Moving a step changes what the ones after it find.
        return std::vector<Step> {
            { "keygen", { "keygen", "-p", d + "/k.pub", "-s", d + "/k.sec", "--without-password" }, ExitCode::success, Stream::out,
              "key id:         KEYID\npublic key:     " + d + "/k.pub\nsecret key:     " + d
                  + "/k.sec (not encrypted: only its owner may read it; keep it secret)\nSign an image with 'device-updater-cli sign "
                    "IMAGE -s k.sec'; the machines that write it trust the key once k.pub is in " + trustedFolder + ".\n" },
            { "keygen over a key pair", { "keygen", "-p", d + "/k.pub", "-s", d + "/k.sec", "--without-password" }, ExitCode::usageError,
              Stream::err, e + d + "/k.sec exists; give another name, or --force to replace it (images signed with the old key then "
                                   "need the old public key to be checked).\n" },
            { "keygen without a password", { "keygen", "-p", d + "/p.pub", "-s", d + "/p.sec" }, ExitCode::usageError, Stream::err,
              e + "no password came from standard input; give it as one line there; or give --without-password to store the secret "
                  "key unencrypted (only for a key that nobody else can read, such as a build server's).\n" },
            { "pack", { "pack", d + "/firmware.raw", "-o", d + "/img.bin", "--vendor-id", "0x9527", "--product-id", "0xc157",
                        "--manufacturer", "VEK", "--product", "Tar", "--version", "1.0" }, ExitCode::success, Stream::out,
              "wrote '" + d + "/img.bin': format 2, 9527:c157 \"VEK\" \"Tar\", version 1.0, 3 blocks of 540 bytes, post-update delay 0 s, "
                              "notes: none\n" },
            { "pack with an id without 0x", { "pack", d + "/firmware.raw", "-o", d + "/other.bin", "--vendor-id", "9527", "--product-id",
                                              "0xc157", "--manufacturer", "VEK", "--product", "Tar", "--version", "1.0" },
              ExitCode::usageError, Stream::err, e + "'--vendor-id' takes a hexadecimal id such as 0x9527, not '9527'.\n" },
            { "pack over an image", { "pack", d + "/firmware.raw", "-o", d + "/img.bin", "--vendor-id", "0x9527", "--product-id", "0xc157",
                                      "--manufacturer", "VEK", "--product", "Tar", "--version", "1.0" }, ExitCode::packRefused, Stream::err,
              e + "'" + d + "/img.bin' exists and was left as it is; give --force to replace it.\n" },
            { "sign", { "sign", d + "/img.bin", "-s", d + "/k.sec" }, ExitCode::success, Stream::out,
              "signature:        " + d + "/img.bin.minisig\nkey id:           KEYID\ntrusted comment:  timestamp:TIME file:img.bin hashed\n" },
            { "sign with a key that is not there", { "sign", d + "/img.bin", "-s", d + "/none.sec" }, ExitCode::usageError, Stream::err,
              e + "the secret key file " + d + "/none.sec does not exist; give the secret key file that keygen or minisign -G wrote "
                  "(-s KEY.sec).\n" },
            { "sign with an encrypted key and no password", { "sign", d + "/img.bin", "-s", d + "/encrypted.sec" }, ExitCode::usageError,
              Stream::err, e + "the secret key " + d + "/encrypted.sec is encrypted and no password came from standard input; give the "
                               "password as one line there.\n" },
            { "verify", { "verify", d + "/img.bin", "--trusted-key", d + "/k.pub" }, ExitCode::success, Stream::out,
              "Signed by timestamp:TIME file:img.bin hashed\nkey id:         KEYID (" + d + "/k.pub)\n" },
            { "verify an image without signature", { "verify", d + "/plain.bin" }, ExitCode::signatureRefused, Stream::err,
              e + d + "/plain.bin " + notSigned },
            { "info of an image without signature that must have one", { "info", d + "/plain.bin", "--require-signature" },
              ExitCode::signatureRefused, Stream::err, e + "'" + d + "/plain.bin' " + notSigned },
        };
    };

    // Keyed by the step's name, with one text per locale in the order of the loop: index 0 is
    // English, 1 is Simplified and 2 is Traditional. Two steps of the same name would mix their
    // texts and upset these indexes.
    std::map<std::string, std::vector<std::string>> shownIn;

    // "C" has to stay first, because the Chinese runs compare their text with the front element,
    // which must be the English one.
    for (const char* locale : { "C", "zh_CN.UTF-8", "zh_TW.UTF-8" })
    {
        // "zh_CN.UTF-8" gives the folder "zh_CN"; "C" holds no dot and is kept whole. With a
        // folder for each language, keygen and pack start without the files of the previous
        // language, which they would refuse to replace.
        const auto language = folder.file (juce::String (locale).upToFirstOccurrenceOf (".", false, false));
        ASSERT_TRUE (language.createDirectory());
        const auto d = language.getFullPathName().toStdString();
        // 3 * 540 = 1620 bytes are three whole blocks, the "3 blocks of 540 bytes" in pack's
        // expected line. The temporary vector lives until the end of the statement, so its data is
        // still valid while the file is written.
        language.getChildFile ("firmware.raw").replaceWithData (std::vector<char> (3 * 540, 'x').data(), 3 * 540);
        folder.write (language.getFileName() + "/plain.bin", plain.build());
        language.getChildFile ("encrypted.sec").replaceWithText (*encryptedKey);

        for (const auto& step : stepsIn (d))
        {
            SCOPED_TRACE (std::string (locale) + ": " + step.what);
            // HOME and XDG_CONFIG_HOME point into the test's own folder, so keys or settings the
            // tester keeps under them cannot change a result.
            const auto run = runCli (step.arguments, { { "LANG", locale }, { "HOME", d }, { "XDG_CONFIG_HOME", d + "/config" } });
            const auto shown = withoutRandomParts (step.stream == Stream::out ? run.out : run.err);

            EXPECT_EQ (run.exitCode, toInt (step.exitCode)) << run.err;
            // The text is stored before any comparison and whether or not the exit code was right,
            // so each step has its three texts by the time the last loop indexes them.
            shownIn[step.what].push_back (shown);

            if (std::string (locale) == "C")
            {
                EXPECT_EQ (shown, step.english);
            }
            else
            {
                EXPECT_TRUE (holdsHan (shown)) << shown;
                // The English text was built with the same folder as this run, so a difference
                // here comes from the wording and not from the path.
                EXPECT_NE (shown, withoutRandomParts (step.english));
                EXPECT_NE (shown, shownIn[step.what].front()) << "the English text";
            }
        }
    }

    for (auto& [what, texts] : shownIn)
        EXPECT_NE (texts[1], texts[2]) << what << ": Simplified and Traditional Chinese are two texts";
}

TEST (CliProgram, EachSubcommandsHelpIsInTheLanguageOfTheLocaleAndTheWholeHelpInEnglish)
{
    // Taken without a locale, this is the reference that every localized run of the whole help is
    // compared with below.
    const auto wholeHelp = runCli ({ "--help" }).out;

    for (const char* name : { "info", "pack", "list", "flash", "station", "watch", "keygen", "sign", "verify" })
    {
        SCOPED_TRACE (name);
        const auto english = runCli ({ name, "--help" }).out;
        EXPECT_EQ (english.rfind ("Usage: device-updater-cli " + std::string (name) + " ", 0), 0u) << english;
        // The heading must begin a line and be followed directly by an indented entry, so an empty
        // option list would fail as well.
        EXPECT_NE (english.find ("\nOptions:\n  "), std::string::npos) << english;
        EXPECT_FALSE (holdsHan (english)) << english;

        // Both scripts write the usage word with the same characters, so the first line cannot
        // tell them apart. The comparison of the two helps at the end of the loop does.
        const std::pair<const char*, const char*> chinese[] = { { "zh_CN.UTF-8", "用法：" }, { "zh_TW.UTF-8", "用法：" } };
        std::vector<std::string> helps;

        for (auto& [locale, usage] : chinese)
        {
            SCOPED_TRACE (locale);
            const auto help = runCli ({ name, "--help" }, { { "LANG", locale } }).out;
            EXPECT_EQ (help.rfind (std::string (usage) + "device-updater-cli " + name + " ", 0), 0u) << help;
            // An equal number of lines shows that no translation leaves out an option or spreads
            // one over more lines than the English help does.
            EXPECT_EQ (linesOf (help).size(), linesOf (english).size()) << help;
            // The search starts at the first line end because the usage line holds Han characters
            // already and would satisfy it alone. The help needs at least that one line end:
            // substr throws when given npos.
            EXPECT_TRUE (holdsHan (help.substr (help.find ('\n')))) << "the summary and the options are translated: " << help;
            helps.push_back (help);

            // The whole help is the manual page's reference: English in every language.
            EXPECT_EQ (runCli ({ "--help" }, { { "LANG", locale } }).out, wholeHelp);
        }

        EXPECT_NE (helps[0], helps[1]);
    }
}

TEST (CliProgram, NdjsonKeysAndResultNamesAreTheSameInEveryLanguage)
{
    // No device is connected here: the same record in every language but for its sentence.
    testsupport::TempFolder folder;
    hidsim::SampleImage image;
    image.formatVersion = 0;
    const auto path = folder.write ("firmware.bin", image.build());
    std::vector<std::pair<std::string, juce::var>> results;

    for (const char* language : { "C", "zh_CN.UTF-8", "zh_TW.UTF-8" })
    {
        SCOPED_TRACE (language);
        const auto run = runCli ({ "flash", path.toStdString(), "--json" }, { { "LANG", language } });
        EXPECT_EQ (run.exitCode, toInt (ExitCode::noDevice)) << run.err;
        const auto records = recordsOf (run.out);
        // back() on an empty vector is undefined, so the test has to stop here when nothing was
        // printed.
        ASSERT_FALSE (records.empty()) << run.out;
        // The last record is the one that carries the outcome of the run; records before it are
        // not compared.
        results.emplace_back (language, records.back());
    }

    // This lambda hides the helper of the same name that other tests here use, and returns one
    // string instead of an array: a record with the properties event and result gives
    // "event,result". The order of the properties counts, and a record that is no object gives an
    // empty string.
    const auto keysOf = [] (const juce::var& record)
    {
        juce::StringArray keys;

        if (auto* object = record.getDynamicObject())
            for (auto& property : object->getProperties())
                keys.add (property.name.toString());

        return keys.joinIntoString (",");
    };

    // The first entry is the run with the C locale, so the Chinese records are measured against
    // the English one. The result name is compared literally, because scripts match on it.
    for (auto& [language, record] : results)
    {
        SCOPED_TRACE (language);
        EXPECT_EQ (keysOf (record), keysOf (results.front().second));
        EXPECT_EQ (record["result"].toString(), "no_device");
    }
}

//==============================================================================
namespace
{

struct InfoCase
{
    int formatVersion;
    const char* language;   ///< null: the option is not given
    const char* notes;      ///< the notes of that language in the sample
};

// Both formats are run with both Chinese languages. English is reached once by leaving the option
// out (format 0) and once by naming it (format 2), so the default and the explicit choice are both
// covered.
const InfoCase infoCases[] = {
    { 0, nullptr, "Sample firmware" }, { 0, "zh-CN", "示例固件" }, { 0, "zh-TW", "範例韌體" },
    { 2, "en", "Sample firmware" },    { 2, "zh-CN", "示例固件" }, { 2, "zh-TW", "範例韌體" },
};

// Each test runs once per row of infoCases, with a fixture object and therefore a folder of its
// own. sample() builds the image for the row and arguments() the matching command line, so the
// tests hold nothing but expectations.
class CliInfo : public testing::TestWithParam<InfoCase>
{
protected:
    hidsim::SampleImage sample()
    {
        hidsim::SampleImage image;
        image.formatVersion = GetParam().formatVersion;
        image.vendorId = 0x9527;
        image.productId = 0xC157;
        image.manufacturer = "VEK";
        image.product = "Tarvonel";
        image.version = "2.1.0";
        // 3 * 540 + 420 = 2040 bytes: three whole blocks and a rest that is not sent. The tests
        // write out 2040, 3 and 420 literally, so a change here must be made there too.
        image.payloadSize = 3 * 540 + 420;
        // The payload depends on its size and this seed, which lets the tests produce the same
        // bytes again with payloadBytes and work out the expected digest.
        image.seed = 7;
        return image;
    }

    std::vector<std::string> arguments (const juce::String& path, bool json)
    {
        std::vector<std::string> args { "info", path.toStdString() };

        if (json)
            args.push_back ("--json");

        // A null language must leave the option out altogether, since that is how the default is
        // tested; it also must not reach std::string, which cannot be built from a null pointer.
        if (GetParam().language != nullptr)
            args.insert (args.end(), { "--language", GetParam().language });

        return args;
    }

    testsupport::TempFolder folder;
};

} // namespace

TEST_P (CliInfo, JsonGivesOneRecordWithEveryField)
{
    const auto image = sample();
    const auto path = folder.write ("sample.bin", image.build());
    const auto run = runCli (arguments (path, true));

    // Without a successful run there is no record to look at, so this stops the test and shows the
    // program's own message.
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (run.err, "");

    const auto records = recordsOf (run.out);
    ASSERT_EQ (records.size(), 1u);
    const auto& r = records[0];

    // Arrays are equal only with the same names in the same order, so a field that is added,
    // renamed or moved fails here until this list follows.
    EXPECT_EQ (keysOf (r), juce::StringArray ({ "event", "path", "format_version", "vendor_id", "product_id", "manufacturer",
                                                "product", "version", "language", "notes", "payload_size", "payload_state",
                                                "payload_bytes_present", "block_size",
                                                "blocks", "bytes_not_sent", "sha256", "sha256_bytes", "signature", "signer", "key_id" }));
    EXPECT_EQ (r["event"].toString(), "image");
    EXPECT_EQ (r["path"].toString(), path);
    EXPECT_EQ ((int) r["format_version"], GetParam().formatVersion);
    // Ids are four hexadecimal digits in lower case without "0x": 0xC157 is given as "c157".
    EXPECT_EQ (r["vendor_id"].toString(), "9527");
    EXPECT_EQ (r["product_id"].toString(), "c157");
    EXPECT_EQ (r["manufacturer"].toString(), "VEK");
    EXPECT_EQ (r["product"].toString(), "Tarvonel");
    EXPECT_EQ (r["version"].toString(), "2.1.0");
    EXPECT_EQ (r["language"].toString(), GetParam().language != nullptr ? GetParam().language : "en");
    // The notes are UTF-8 literals with Chinese characters, and fromUTF8 is what decodes them
    // correctly; the plain juce::String constructor is meant for ASCII.
    EXPECT_EQ (r["notes"].toString(), juce::String::fromUTF8 (GetParam().notes));
    EXPECT_EQ ((juce::int64) r["payload_size"], 2040);
    EXPECT_EQ ((int) r["block_size"], 540);
    EXPECT_EQ ((int) r["blocks"], 3);
    EXPECT_EQ ((int) r["bytes_not_sent"], 420);
    // The digest covers the whole payload of 2040 bytes, including the 420 that are not sent, and
    // leaves out the header. Hashing the image file itself would give another value.
    EXPECT_EQ (r["sha256"].toString().toStdString(),
               sha256sumOf (folder, hidsim::SampleImage::payloadBytes (image.payloadSize, image.seed)));
    EXPECT_EQ ((juce::int64) r["sha256_bytes"], 2040);
    // With no signature file beside the image the fields are still there: the status is "none" and
    // the signer is an empty text, not a missing key.
    EXPECT_EQ (r["signature"].toString(), "none");
    EXPECT_EQ (r["signer"].toString(), "");
}

TEST_P (CliInfo, PlainTextGivesTheSameFacts)
{
    const auto image = sample();
    const auto path = folder.write ("sample.bin", image.build());
    const auto run = runCli (arguments (path, false));

    ASSERT_EQ (run.exitCode, 0) << run.err;
    // The row without the option expects the same labels and the same "notes (en):" heading as the
    // row that asks for English.
    const auto language = std::string (GetParam().language != nullptr ? GetParam().language : "en");
    const auto file = path.toStdString();
    const auto format = std::to_string (GetParam().formatVersion);
    const auto digest = sha256sumOf (folder, hidsim::SampleImage::payloadBytes (image.payloadSize, image.seed));

    // The labels in the program's language, their values in one column (a Chinese character
    // takes two columns of a terminal); the signature's status stays the name --json gives.
    const std::map<std::string, std::vector<std::string>> expected {
        { "en", {
            "file:           " + file,
            "format version: " + format,
            "device:         9527:c157",
            "manufacturer:   VEK",
            "product:        Tarvonel",
            "version:        2.1.0",
            "payload:        2040 bytes",
            "blocks sent:    3 of 540 bytes",
            "not sent:       420 bytes after the last whole block",
            "sha-256:        " + digest + " (2040 payload bytes in the file)",
            "signature:      none: not signed",
            "notes (en):" } },
        { "zh-CN", {
            "文件：          " + file,
            "格式版本：      " + format,
            "设备：          9527:c157",
            "制造商：        VEK",
            "产品：          Tarvonel",
            "版本：          2.1.0",
            "数据：          2040 字节",
            "发送的数据块：  3 个 540 字节的数据块",
            "不发送：        最后一个完整数据块之后的 420 字节",
            "SHA-256：       " + digest + "（文件中 2040 个数据字节的摘要）",
            "签名：          none: 没有签名",
            "说明（zh-CN）：" } },
        { "zh-TW", {
            "檔案：          " + file,
            "格式版本：      " + format,
            "設備：          9527:c157",
            "製造商：        VEK",
            "產品：          Tarvonel",
            "版本：          2.1.0",
            "資料：          2040 位元組",
            "傳送的資料塊：  3 個 540 位元組的資料塊",
            "不傳送：        最後一個完整資料塊之後的 420 位元組",
            "SHA-256：       " + digest + "（檔案中 2040 個資料位元組的摘要）",
            "簽章：          none: 沒有簽章",
            "說明（zh-TW）：" } },
    };
    // A copy is needed because the table is const and the notes still have to be added. at()
    // throws for a language the table lacks, so a new row in infoCases needs its labels here.
    auto lines = expected.at (language);
    lines.push_back (GetParam().notes);
    // Spaces and order are compared too. Values start after 16 terminal columns: "version:" fills
    // 8 and takes 8 spaces, while "版本：" fills 6 with its three characters and takes 10. An
    // additional line in the output fails as well.
    EXPECT_EQ (linesOf (run.out), lines);
}

// Six rows and two tests make twelve runs. The function below gives each row a readable name
// instead of a number.
INSTANTIATE_TEST_SUITE_P (FormatsAndLanguages, CliInfo, testing::ValuesIn (infoCases),
                          [] (const auto& testInfo)
                          {
                              // GoogleTest accepts only letters, digits and underscores in these
                              // names, hence the removal of the hyphen: format 2 with zh-CN
                              // becomes "format2_zhCN". Names must also be unique, so two rows may
                              // not share both format and language.
                              return "format" + std::to_string (testInfo.param.formatVersion) + "_"
                                   + juce::String (testInfo.param.language != nullptr ? testInfo.param.language : "default")
                                         .removeCharacters ("-").toStdString();
                          });

TEST (CliProgram, InfoShowsAnIncompleteImageAndExitsWithThree)
{
    testsupport::TempFolder folder;
    hidsim::SampleImage image;
    image.formatVersion = 0;   // the payload ends the file
    image.payloadSize = 1080;
    auto bytes = image.build();
    // The last 100 bytes all belong to the payload, so 1080 - 100 = 980 of them remain. The header
    // is untouched and still announces 1080.
    bytes.resize (bytes.size() - 100);

    const auto run = runCli ({ "info", folder.write ("cut.bin", bytes).toStdString(), "--json" });
    EXPECT_EQ (run.exitCode, toInt (ExitCode::invalidImage));
    expectOneSentence (run.err);
    // The run fails, but it says so in a sentence on stderr and still prints its record on stdout;
    // the two streams are checked separately.
    EXPECT_NE (run.err.find ("holds 980 of the 1080 payload bytes"), std::string::npos) << run.err;

    // Still every fact of the file, as far as it holds them.
    const auto records = recordsOf (run.out);
    ASSERT_EQ (records.size(), 1u);
    EXPECT_EQ (records[0]["payload_state"].toString(), "incomplete");
    EXPECT_EQ ((juce::int64) records[0]["payload_bytes_present"], 980);

    // The expected digest is that of the first 980 payload bytes, since the program can hash no
    // more than the file holds. sha256_bytes tells the reader how many that were.
    auto held = hidsim::SampleImage::payloadBytes (1080, image.seed);
    held.resize (980);
    EXPECT_EQ ((juce::int64) records[0]["payload_size"], 1080);
    // Blocks are counted from the announced size, 1080 / 540 = 2, and not from the 980 bytes
    // present, which hold just one whole block.
    EXPECT_EQ ((int) records[0]["blocks"], 2);
    EXPECT_EQ ((juce::int64) records[0]["sha256_bytes"], 980);
    EXPECT_EQ (records[0]["sha256"].toString().toStdString(), sha256sumOf (folder, held));
}

TEST (CliProgram, InfoOfAFileThatIsNoImageExitsWithThree)
{
    testsupport::TempFolder folder;
    hidsim::SampleImage image;
    auto wrongMagic = image.build();
    // One changed byte at the start of an otherwise complete image is enough, so this case differs
    // from a good file in nothing but the magic.
    wrongMagic[0] = 'X';
    auto tooShort = image.build();
    // The length must stay below that of the header. With more bytes the file would be an image
    // with an incomplete payload, which is another case with a record on stdout.
    tooShort.resize (571);
    // The folder has the name of an image file, so the program has to look at what the path is and
    // cannot rely on its ending.
    folder.file ("folder.bin").createDirectory();

    const std::vector<std::pair<const char*, std::string>> files {
        { "missing", folder.file ("missing.bin").getFullPathName().toStdString() },
        { "a folder", folder.file ("folder.bin").getFullPathName().toStdString() },
        { "empty", folder.write ("empty.bin", {}).toStdString() },
        { "wrong magic", folder.write ("magic.bin", wrongMagic).toStdString() },
        { "header cut short", folder.write ("short.bin", tooShort).toStdString() },
    };

    for (auto& [what, path] : files)
    {
        SCOPED_TRACE (what);

        // Stdout must stay empty with --json too. That separates these files from the incomplete
        // image above, which has the same exit code but a readable header and so gets a record.
        for (auto json : { false, true })
        {
            auto arguments = std::vector<std::string> { "info", path };

            if (json)
                arguments.push_back ("--json");

            const auto run = runCli (arguments);
            EXPECT_EQ (run.exitCode, toInt (ExitCode::invalidImage));
            EXPECT_EQ (run.out, "");
            expectOneSentence (run.err);
        }
    }
}

//==============================================================================
namespace
{

/// Two devices of known pairs (one without a manufacturer text, one that does not answer the
/// version request) and a device of another kind, in the preload's device file.
class CliWithSimulatedDevices : public testing::Test
{
protected:
    void SetUp() override
    {
        // Each [device] line starts a new device. What a device leaves out matters as much as what
        // it states: the silent one has no manufacturer and no release, and the tests expect an
        // empty text and "0100" for these. A test that needs other devices overwrites the file
        // before its first run.
        config.replaceWithText ("[device]\n"
                                "path = sim:updater\n"
                                "vendor_id = 0x9527\n"
                                "product_id = 0xC157\n"
                                "release = 0x0210\n"
                                "manufacturer = VEK\n"
                                "product = Tarvonel\n"
                                "version = 2.0.9\n"
                                "[device]\n"
                                "path = sim:silent\n"
                                "vendor_id = 0x3703\n"
                                "product_id = 0x0001\n"
                                "product = Silent\n"
                                "answers_version = 0\n"
                                "[device]\n"
                                "path = sim:mouse\n"
                                "vendor_id = 0x046d\n"
                                "product_id = 0xc52b\n"
                                "manufacturer = Logitech\n"
                                "product = Receiver\n"
                                "version = 1.0\n");
    }

    // The options are taken by value because the subcommand is put in front of them. Each call
    // starts a new process that reads the device file as it is at that moment.
    testsupport::CliRun list (std::vector<std::string> options)
    {
        options.insert (options.begin(), "list");
        return runCli (options, preloadedDevices (config));
    }

    // The folder must be declared before config: members are initialized in the order of their
    // declaration, and config is made from the folder.
    testsupport::TempFolder folder;
    juce::File config = folder.file ("devices.conf");
};

// Collects one field from all records in their order, so one comparison checks the number of
// devices, their order and the values. A JSON null, like a key that is absent, becomes "null" and
// stays distinct from an empty text; the version test depends on that.
juce::StringArray fieldOf (const std::vector<juce::var>& records, const char* key)
{
    juce::StringArray values;

    for (auto& r : records)
        values.add (r[key].isVoid() ? "null" : r[key].toString());

    return values;
}

} // namespace

TEST_F (CliWithSimulatedDevices, ListJsonGivesTheKnownDevicesAndAllGivesEvery)
{
    const auto known = list ({ "--json" });
    ASSERT_EQ (known.exitCode, 0) << known.err;
    EXPECT_EQ (known.err, "");

    const auto records = recordsOf (known.out);
    // The count has to be right before records[0] is touched. It is two although the file lists
    // three devices, as the mouse is shown only with --all.
    ASSERT_EQ (records.size(), 2u);
    // There is no version key in this list, because the version is asked for only with
    // --query-version.
    EXPECT_EQ (keysOf (records[0]), juce::StringArray ({ "event", "path", "port", "vendor_id", "product_id", "manufacturer",
                                                         "product", "serial", "release" }));
    EXPECT_EQ (fieldOf (records, "event"), juce::StringArray ({ "device", "device" }));
    EXPECT_EQ (fieldOf (records, "path"), juce::StringArray ({ "sim:updater", "sim:silent" }));
    EXPECT_EQ (fieldOf (records, "port"), juce::StringArray ({ "", "" }));   // a simulated device is on no USB port
    EXPECT_EQ (fieldOf (records, "vendor_id"), juce::StringArray ({ "9527", "3703" }));
    // Leading zeros are kept, so product id 0x0001 is "0001".
    EXPECT_EQ (fieldOf (records, "product_id"), juce::StringArray ({ "c157", "0001" }));
    EXPECT_EQ (fieldOf (records, "manufacturer"), juce::StringArray ({ "VEK", "" }));
    EXPECT_EQ (fieldOf (records, "product"), juce::StringArray ({ "Tarvonel", "Silent" }));
    EXPECT_EQ (fieldOf (records, "serial"), juce::StringArray ({ "", "" }));   // the simulated devices have none
    EXPECT_EQ (fieldOf (records, "release"), juce::StringArray ({ "0210", "0100" }));

    const auto every = list ({ "--all", "--json" });
    ASSERT_EQ (every.exitCode, 0) << every.err;
    EXPECT_EQ (fieldOf (recordsOf (every.out), "path"), juce::StringArray ({ "sim:updater", "sim:silent", "sim:mouse" }));
}

TEST_F (CliWithSimulatedDevices, ListPlainGivesOneLinePerDevice)
{
    const auto known = list ({});
    ASSERT_EQ (known.exitCode, 0) << known.err;
    // In the plain form a missing value is shown as "-", so the fields keep their places: the
    // silent device has one for the port, one for the manufacturer and one for the serial.
    EXPECT_EQ (linesOf (known.out), (std::vector<std::string> {
                   "9527:c157  sim:updater  port -  VEK  Tarvonel  serial -  release 0210",
                   "3703:0001  sim:silent  port -  -  Silent  serial -  release 0100" }));

    const auto every = list ({ "--all" });
    ASSERT_EQ (every.exitCode, 0) << every.err;
    EXPECT_EQ (linesOf (every.out).size(), 3u);
}

namespace
{

/// A device whose texts try to forge output: a line end followed by a result line, escape
/// sequences for the terminal, a lone surrogate and a value past U+10FFFF (device file escapes,
/// tools/hidsim/README.md).
const char* const hostileDevice = "[device]\n"
                                  "path = sim:evil\\e[2J\n"
                                  "vendor_id = 0x9527\n"
                                  "product_id = 0xC157\n"
                                  "manufacturer = VEK\\e]0;owned\\x07\n"
                                  "product = Bad\\uD800Unit\\U00110000\n"
                                  "serial = 0042\\nsuccess       sim:forged  serial 1\\r\n";

bool isValidUtf8 (const std::string& text)
{
    // The two searches name the encodings that the hostile device could lead to: U+D800 would be
    // the bytes ED A0 80, and 0x110000 would be F4 90 80 80. They stand beside the library's check
    // so that the result does not rest on how strict that is.
    return juce::CharPointer_UTF8::isValidString (text.c_str(), static_cast<int> (text.size()))
        && text.find ("\xed\xa0") == std::string::npos          // no encoded surrogate
        && text.find ("\xf4\x90") == std::string::npos;         // nothing past U+10FFFF
}

} // namespace

TEST_F (CliWithSimulatedDevices, DeviceTextsCannotForgeLinesOrSteerTheTerminal)
{
    // This replaces the three devices of SetUp, so whatever is listed comes from the hostile one.
    config.replaceWithText (hostileDevice);

    const auto plain = list ({});
    ASSERT_EQ (plain.exitCode, 0) << plain.err;
    EXPECT_TRUE (isValidUtf8 (plain.out));
    const auto lines = linesOf (plain.out);
    // The serial contains a line end followed by what looks like a result line. If it were printed
    // as given there would be two lines or more, and a script would take the second for a real
    // result.
    ASSERT_EQ (lines.size(), 1u) << plain.out;
    EXPECT_EQ (plain.out.find ('\x1b'), std::string::npos);
    EXPECT_EQ (plain.out.find ('\r'), std::string::npos);
    EXPECT_EQ (juce::String::fromUTF8 (lines[0].c_str()),
               juce::String::fromUTF8 ("9527:c157  sim:evil\xef\xbf\xbd[2J  port -  VEK\xef\xbf\xbd]0;owned\xef\xbf\xbd  "
                                       "Bad\xef\xbf\xbdUnit\xef\xbf\xbd  serial 0042\xef\xbf\xbdsuccess       sim:forged  serial 1\xef\xbf\xbd"
                                       "  release 0100"));

    const auto json = list ({ "--json" });
    ASSERT_EQ (json.exitCode, 0) << json.err;
    EXPECT_TRUE (isValidUtf8 (json.out));
    // JSON writes the escape character as an escape sequence, so the raw output holds no such byte
    // although the parsed value below does.
    EXPECT_EQ (json.out.find ('\x1b'), std::string::npos);
    const auto records = recordsOf (json.out);
    ASSERT_EQ (records.size(), 1u) << json.out;
    // The record keeps the texts as they were given, escaped; only what names no character is replaced.
    EXPECT_EQ (records[0]["path"].toString(), "sim:evil\x1b[2J");
    // Here the line end is part of the value again. That does no harm to the framing, since in the
    // output it was escaped and the record stayed on one line.
    EXPECT_EQ (records[0]["serial"].toString(), "0042\nsuccess       sim:forged  serial 1\r");
    EXPECT_EQ (records[0]["product"].toString(), juce::String::fromUTF8 ("Bad\xef\xbf\xbdUnit\xef\xbf\xbd"));
    EXPECT_EQ (records[0]["manufacturer"].toString(), "VEK\x1b]0;owned\x07");
}

TEST_F (CliWithSimulatedDevices, VersionsAreAskedOnlyOfKnownDevices)
{
    const auto json = list ({ "--all", "--json", "--query-version" });
    ASSERT_EQ (json.exitCode, 0) << json.err;
    // The silent device answers nothing: an empty version. The mouse is never asked: null.
    EXPECT_EQ (fieldOf (recordsOf (json.out), "version"), juce::StringArray ({ "2.0.9", "", "null" }));

    const auto plain = list ({ "--all", "--query-version" });
    ASSERT_EQ (plain.exitCode, 0) << plain.err;
    const auto lines = linesOf (plain.out);
    ASSERT_EQ (lines.size(), 3u);
    // The version is the last field of the line, so endsWith is enough. The three endings keep an
    // answer, no answer and no question apart, as the three JSON values do.
    EXPECT_TRUE (juce::String (lines[0]).endsWith ("  version 2.0.9")) << lines[0];
    EXPECT_TRUE (juce::String (lines[1]).endsWith ("  version (no answer)")) << lines[1];
    EXPECT_TRUE (juce::String (lines[2]).endsWith ("  version (not asked)")) << lines[2];
}

TEST_F (CliWithSimulatedDevices, ListWithoutAKnownDeviceExitsWithFour)
{
    // One device is connected, but of no known pair: "no device" means none that can be updated,
    // not an empty bus.
    config.replaceWithText ("[device]\npath = sim:mouse\nvendor_id = 0x046d\nproduct_id = 0xc52b\n");

    for (auto json : { false, true })
    {
        const auto run = list (json ? std::vector<std::string> { "--json" } : std::vector<std::string> {});
        EXPECT_EQ (run.exitCode, toInt (ExitCode::noDevice));
        // In both forms nothing is printed on stdout, so a script finds the reason in the exit
        // code and a person finds it on stderr.
        EXPECT_EQ (run.out, "");
        expectOneSentence (run.err);
    }
}

TEST_F (CliWithSimulatedDevices, AnImageWithoutAWholeBlockIsShownAndRefusedWithThree)
{
    // A payload of 539 bytes: all in the file, but not one block to send.
    hidsim::SampleImage image;
    image.formatVersion = 0;
    // The ids are those of sim:updater, so flash has a fitting device at hand and the refusal can
    // be due only to the image.
    image.vendorId = 0x9527;
    image.productId = 0xC157;
    image.payloadSize = 539;
    const auto path = folder.write ("short.bin", image.build()).toStdString();
    // The commands put different words before this part, so it is searched for within the message.
    // The same wording is required from info, flash and station.
    const std::string sentence = "holds no whole 540-byte block (its payload is 539 bytes), so nothing could be written to the device";

    auto environment = preloadedDevices (config);
    // The simulation keeps what a device receives in this file, so its absence after the loop
    // shows that the image was refused before anything was sent.
    environment["HIDSIM_RECEIVED"] = folder.file ("received.bin").getFullPathName().toStdString();

    const std::vector<std::vector<std::string>> commands {
        { "info", path }, { "info", path, "--json" }, { "flash", path }, { "flash", path, "--json" }, { "station", path },
    };

    for (auto& arguments : commands)
    {
        SCOPED_TRACE (arguments[0] + " " + arguments.back());
        const auto run = runCli (arguments, environment);
        EXPECT_EQ (run.exitCode, toInt (ExitCode::invalidImage));
        expectOneSentence (run.err);
        EXPECT_NE (run.err.find (sentence), std::string::npos) << run.err;
    }

    EXPECT_FALSE (folder.file ("received.bin").exists()) << "a report reached the device";

    const auto info = runCli ({ "info", path, "--json" });
    const auto records = recordsOf (info.out);
    ASSERT_EQ (records.size(), 1u);
    EXPECT_EQ (records[0]["payload_state"].toString(), "no_whole_block");
    // 539 / 540 is 0 whole blocks, and all 539 bytes count as not sent. One byte more would make a
    // block.
    EXPECT_EQ ((int) records[0]["blocks"], 0);
    EXPECT_EQ ((int) records[0]["bytes_not_sent"], 539);
}

TEST_F (CliWithSimulatedDevices, WatchShowsThePresentDevicesAndEndsWithZeroOnSignals)
{
    // By default each of these signals ends a process, which would not count as exit code 0. A
    // zero therefore shows that the program caught the signal and finished in its own way. Every
    // signal needs a new process.
    for (auto signalNumber : { SIGINT, SIGTERM, SIGHUP })
    {
        SCOPED_TRACE (signalNumber == SIGINT ? "SIGINT" : signalNumber == SIGTERM ? "SIGTERM" : "SIGHUP");
        testsupport::CliProcess watch ({ "watch", "--json" }, preloadedDevices (config));
        ASSERT_TRUE (watch.started());

        // The present devices are printed once the signals are caught and the watcher listens.
        std::vector<juce::var> present;

        // Two of the three devices are known, so two lines are due. Reading both before the signal
        // is sent also avoids a race: a signal sent earlier could arrive before its handler is in
        // place.
        for (int i = 0; i < 2; ++i)
        {
            const auto line = watch.readLine();
            ASSERT_TRUE (line.has_value()) << "watch printed no device; stderr: " << watch.standardError();
            present.push_back (juce::JSON::parse (juce::String::fromUTF8 (line->c_str())));
        }

        EXPECT_EQ (fieldOf (present, "event"), juce::StringArray ({ "present", "present" }));
        EXPECT_EQ (fieldOf (present, "path"), juce::StringArray ({ "sim:updater", "sim:silent" }));

        // Running without a display: no X11 library was loaded.
        const auto maps = juce::File ("/proc/" + juce::String (watch.processId()) + "/maps").loadFileAsString();
        // An empty text would let the two checks below pass without having looked at anything. The
        // file has to be read while the process is alive, so this comes before the signal.
        ASSERT_TRUE (maps.isNotEmpty());
        EXPECT_FALSE (maps.contains ("libX11")) << "the console program loaded X11";
        EXPECT_FALSE (maps.contains ("libxcb")) << "the console program loaded xcb";

        ASSERT_EQ (::kill (watch.processId(), signalNumber), 0);
        EXPECT_EQ (watch.waitForExit(), 0);
        // Once the process has ended, reading must find the end of the stream: the signal adds no
        // closing record that a script would have to skip.
        EXPECT_EQ (watch.readLine(), std::nullopt) << "nothing more on stdout";
    }
}

TEST_F (CliWithSimulatedDevices, WatchWhoseOutputNobodyReadsEndsByItselfWithZero)
{
    for (auto json : { false, true })
    {
        SCOPED_TRACE (json ? "--json" : "plain");
        // Both forms are started with an output that nobody reads, and no signal is sent. The
        // program has to notice the failed write by itself and end on that account.
        testsupport::CliProcess watch (json ? std::vector<std::string> { "watch", "--json" } : std::vector<std::string> { "watch" },
                                       preloadedDevices (config), {}, testsupport::CliProcess::Output::unread);
        ASSERT_TRUE (watch.started());

        // Its first "present" line finds no reader: SIGPIPE would end it with 141.
        EXPECT_EQ (watch.waitForExit(), 0) << "stderr: " << watch.standardError();
    }
}
