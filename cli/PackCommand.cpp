/*
 * Builds a firmware image file from a raw firmware file, the fields given as options and optional
 * notes files. Cheap checks come first: the options, then the fields that need no file, then the
 * notes, and last the firmware's size. The writer turns the fields and that size into a head and a
 * tail, and the firmware's bytes are streamed between them into a pending file, which takes its
 * name only on commit. The identities of the opened inputs are collected on the way, so that the
 * output can be kept from replacing one of them. Each helper that fails has already told the
 * console why, and its caller just returns the exit code.
 */
#include "cli/PackCommand.h"

#include "cli/ConnectedDevice.h"
#include "cli/Console.h"
#include "cli/ConsoleLanguage.h"
#include "cli/ImageArgument.h"
#include "kit/util/AtomicFile.h"
#include "kit/util/RegularFile.h"
#include "update/FirmwareImage.h"
#include "update/FirmwareImageWriter.h"

#include <algorithm>

namespace
{

using Writer = FirmwareImageWriter;
using ConsoleLanguage::text;

/// The notes options in the order of FirmwareImageWriter::languageKeys.
const char* const notesOptions[] = { "--notes-en", "--notes-zh-cn", "--notes-zh-tw" };
// The array is indexed by language number together with the writer's keys and the notes fields, so
// a language added there without an option here must not compile.
static_assert (std::size (notesOptions) == Writer::languageCount);

juce::String quotedPath (const juce::String& path)
{
    return "'" + path + "'";
}

/// The sentence after a lead-in: its first letter in lower case.
juce::String continued (const juce::String& sentence)
{
    // The sentence is going to stand behind "option: ", not at the start of a line. An empty one
    // stays empty.
    return sentence.substring (0, 1).toLowerCase() + sentence.substring (1);
}

/// "0x9527" -> 0x9527; -1 for anything but 0x and one to four hexadecimal digits. Only the
/// prefixed form: 'list' shows ids without it, and "9527" could be read either way.
int parseId (const juce::String& text)
{
    // For "0x9527" this leaves "9527", which gives 38183. "0x" leaves nothing and "0x12345" leaves
    // five digits, so both give -1. The limit of four digits keeps the result within 16 bits.
    const auto digits = text.substring (2);

    if (! text.startsWithIgnoreCase ("0x") || digits.isEmpty() || digits.length() > 4
        || ! digits.containsOnly ("0123456789abcdefABCDEF"))
        return -1;

    return digits.getHexValue32();
}

/// The id an option gives; false after telling the console what is wrong with it.
bool readId (const Invocation& invocation, const char* option, std::uint16_t& into, const Console& console)
{
    // On failure the target is left as it was. The cast below loses nothing, because parseId
    // returns at most 0xffff.
    const auto value = invocation.valueOf (option, {});
    const auto id = parseId (value);

    if (id < 0)
    {
        console.error (text ("cli.pack.notAnId", { { "option", option }, { "value", value } }));
        return false;
    }

    into = static_cast<std::uint16_t> (id);
    return true;
}

/// A whole number of seconds, sign allowed (the writer judges the range); nothing otherwise.
std::optional<int> parseSeconds (const juce::String& text)
{
    const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;

    // Nine digits are at most 999999999, which fits an int, so the conversion cannot overflow.
    // "-5" gives -5, while "-" alone and "+5" are refused.
    if (digits.isEmpty() || digits.length() > 9 || ! digits.containsOnly ("0123456789"))
        return std::nullopt;

    return text.getIntValue();
}

/// Where a refusal points: the option, or the firmware file.
juce::String whereOf (Writer::Field field, const juce::String& firmwareArgument)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point at
    // a field added later. The payload has no option of its own and falls through to the
    // firmware's path.
    switch (field)
    {
        case Writer::Field::formatVersion:   return "--format";
        case Writer::Field::vendorId:        return "--vendor-id";
        case Writer::Field::productId:       return "--product-id";
        case Writer::Field::manufacturer:    return "--manufacturer";
        case Writer::Field::product:         return "--product";
        case Writer::Field::version:         return "--version";
        case Writer::Field::postUpdateDelay: return "--post-update-delay";
        case Writer::Field::notesEn:         return notesOptions[0];
        case Writer::Field::notesZhCN:       return notesOptions[1];
        case Writer::Field::notesZhTW:       return notesOptions[2];
        case Writer::Field::notesArea:       return "--notes-en, --notes-zh-cn, --notes-zh-tw";
        case Writer::Field::payload:         break;
    }

    return quotedPath (firmwareArgument);
}

ExitCode refuse (const Writer::Refusal& refusal, const juce::String& firmwareArgument, const Console& console)
{
    auto sentence = continued (refusal.sentence);

    // The writer's sentence is cut at its last semicolon and the rest is replaced by this
    // program's own advice about padding. A sentence without a semicolon is kept whole.
    if (refusal.cause == Writer::Cause::payloadPartialBlock)
        sentence = text ("cli.pack.padAdvice", { { "sentence", sentence.upToLastOccurrenceOf (";", false, false) } });

    console.error (whereOf (refusal.field, firmwareArgument) + ": " + sentence);
    return ExitCode::packRefused;
}

/// The sentences of an input file that is not there, or cannot be read.
struct InputTexts
{
    const char* missing;
    const char* unreadable;
};

const InputTexts notesFile { "cli.pack.notesMissing", "cli.pack.notesUnreadable" };
const InputTexts firmwareFile { "cli.pack.firmwareMissing", "cli.pack.firmwareUnreadable" };

/// Opens an input file; nothing after telling the console why it cannot be read.
std::optional<RegularFile> openInput (const juce::String& argument, const InputTexts& texts, const Console& console)
{
    // The caller gets the opened file itself, not a path, so size, content and identity are all
    // taken from the same open file.
    auto file = RegularFile::open (imageFileOf (argument));

    switch (file.getState())
    {
        case RegularFile::State::open:
            return file;

        case RegularFile::State::absent:
            console.error (text (texts.missing, { { "file", argument } }));
            break;

        case RegularFile::State::refused:
            console.error (text (texts.unreadable, { { "file", argument }, { "problem", file.getProblem() } }));
            break;
    }

    return std::nullopt;
}

/// Copies the firmware's bytes into the new image, exactly as many as it had when it was opened;
/// false after telling the console why not. A failed write into the image only ends the copy:
/// the image's commit tells it.
bool copyPayload (RegularFile& firmware, const juce::String& argument, AtomicFile::Pending& image, const Console& console)
{
    std::vector<char> buffer (1 << 20);
    // The size from the opening is the one the image's head and tail were made for, so the copy
    // has to deliver exactly that many bytes.
    auto left = firmware.getSize();

    while (left > 0)
    {
        // The request never exceeds what is left, so the last piece is not read past the expected
        // end: 2.5 MiB is asked for as 1, 1 and 0.5 MiB. A shorter read is fine, as the loop
        // subtracts what really came.
        const auto count = firmware.read (buffer.data(), static_cast<std::size_t> (juce::jmin<juce::int64> (left, (juce::int64) buffer.size())));

        // Zero is the end of the file while bytes are still due, so the file has shrunk; a
        // negative count is a read error.
        if (count <= 0)
        {
            console.error (count < 0 ? text ("cli.pack.readFailed", { { "file", argument }, { "problem", firmware.getProblem() } })
                                     : text ("cli.pack.shrank", { { "file", argument } }));
            return false;
        }

        if (! image.append (buffer.data(), static_cast<std::size_t> (count)))
            return true;

        left -= count;
    }

    // The expected bytes are all copied, so one more read should find the end. A further byte
    // means that the file has grown since it was opened, and the image would hold just a part of
    // it.
    if (firmware.read (buffer.data(), 1) != 0)
    {
        console.error (text ("cli.pack.grew", { { "file", argument } }));
        return false;
    }

    return true;
}

juce::String summaryOf (const juce::String& output, const Writer::Fields& fields, juce::int64 payloadBytes)
{
    // Worked out from the same size and pad flag that the image was made with. The block count
    // below includes the padding.
    const auto padding = Writer::paddingFor (payloadBytes, fields.pad);
    const auto payload = payloadBytes + padding;

    juce::StringArray notes;

    // Goes by content, not by option: a notes file that was given but is empty is not listed.
    for (int language = 0; language < Writer::languageCount; ++language)
        if (! fields.notes[(size_t) language].isEmpty())
            notes.add (Writer::languageKeys[(size_t) language]);

    const auto quoted = [] (const juce::String& value) { return "\"" + value + "\""; };

    // The padding and delay parts are whole phrases that become empty when they do not apply. A
    // format 2 image without the delay option is reported with 0 seconds.
    return text ("cli.pack.wrote", {
        { "file", output },
        { "format", juce::String (fields.formatVersion) },
        { "id", ConnectedDevice::idText (fields.vendorId, fields.productId) },
        { "manufacturer", quoted (fields.manufacturer) },
        { "product", quoted (fields.product) },
        { "version", fields.version },
        { "blocks", juce::String (payload / FirmwareImage::blockSize) },
        { "size", juce::String (FirmwareImage::blockSize) },
        { "padding", padding > 0 ? text ("cli.pack.padding", { { "count", juce::String (padding) } }) : juce::String() },
        { "delay", fields.formatVersion == 2 ? text ("cli.pack.delay", { { "seconds", juce::String (fields.postUpdateDelaySeconds.value_or (0)) } })
                                             : juce::String() },
        { "notes", notes.isEmpty() ? text ("cli.pack.noNotes") : notes.joinIntoString (" ") },
    });
}

} // namespace

std::vector<OptionSpec> packOptions()
{
    OptionSpec output { "-o", "IMAGE.bin", "cli.help.pack.o", {} };
    OptionSpec vendor { "--vendor-id", "ID", "cli.help.pack.vendorId", {} };
    OptionSpec product { "--product-id", "ID", "cli.help.pack.productId", {} };
    OptionSpec manufacturer { "--manufacturer", "TEXT", "cli.help.pack.manufacturer", {} };
    OptionSpec productText { "--product", "TEXT", "cli.help.pack.product", {} };
    OptionSpec version { "--version", "TEXT", "cli.help.pack.version", {} };

    // The flag is set through pointers to the locals, so this has to run before the list below
    // copies them.
    for (auto* option : { &output, &vendor, &product, &manufacturer, &productText, &version })
        option->required = true;

    return {
        output, vendor, product, manufacturer, productText, version,
        { "--format", "0|2", "cli.help.pack.format", { "0", "2" } },
        { "--post-update-delay", "SECONDS", "cli.help.pack.postUpdateDelay", {} },
        { notesOptions[0], "FILE", "cli.help.pack.notesEn", {} },
        { notesOptions[1], "FILE", "cli.help.pack.notesZhCN", {} },
        { notesOptions[2], "FILE", "cli.help.pack.notesZhTW", {} },
        { "--pad", {}, "cli.help.pack.pad", {} },
        { "--force", {}, "cli.help.pack.force", {} },
    };
}

ExitCode runPackCommand (const Invocation& invocation, const Console& console)
{
    const auto firmwareArgument = invocation.arguments[0];
    const auto outputArgument = invocation.valueOf ("-o", {});
    Writer::Fields fields;

    // The second id is not read once the first has failed, so one bad id is reported at a time.
    if (! readId (invocation, "--vendor-id", fields.vendorId, console) || ! readId (invocation, "--product-id", fields.productId, console))
        return ExitCode::usageError;

    // Without the option the field stays unset, which the writer can tell from a delay of 0.
    if (invocation.has ("--post-update-delay"))
    {
        const auto value = invocation.valueOf ("--post-update-delay", {});
        fields.postUpdateDelaySeconds = parseSeconds (value);

        if (! fields.postUpdateDelaySeconds)
        {
            console.error (text ("cli.pack.notSeconds", { { "max", juce::String (Writer::maxPostUpdateDelaySeconds) }, { "value", value } }));
            return ExitCode::usageError;
        }
    }

    // An option can be given with an empty value, and that would name no file. It is refused
    // before any input is opened.
    if (outputArgument.isEmpty())
    {
        console.error (text ("cli.pack.noOutput"));
        return ExitCode::usageError;
    }

    // The option accepts just 0 and 2, so the conversion needs no check of its own; 2 is the
    // default.
    fields.formatVersion = invocation.valueOf ("--format", "2").getIntValue();
    fields.manufacturer = invocation.valueOf ("--manufacturer", {});
    fields.product = invocation.valueOf ("--product", {});
    fields.version = invocation.valueOf ("--version", {});
    fields.pad = invocation.has ("--pad");

    // The fields that need no file first (check goes in the order of Field, the notes and the
    // payload last): a mistyped version is told before a large firmware is read.
    if (auto refusal = Writer::check (fields); refusal && refusal->field < Writer::Field::notesEn)
        return refuse (*refusal, firmwareArgument, console);

    // Used further down to compare the output with the inputs as files, not as the texts typed for
    // them.
    std::vector<RegularFile::Identity> inputs;

    for (int language = 0; language < Writer::languageCount; ++language)
    {
        const auto option = notesOptions[language];

        // Languages without an option keep their empty notes, so the slots stay in the writer's
        // order.
        if (! invocation.has (option))
            continue;

        const auto argument = invocation.valueOf (option, {});
        auto notes = openInput (argument, notesFile, console);

        if (! notes)
            return ExitCode::packRefused;

        // The size is tested before reading, so an oversized file is refused without being loaded.
        if (notes->getSize() > FirmwareImage::maxNotesBytes)
        {
            console.error (text ("cli.pack.notesTooLong", { { "option", option }, { "file", argument }, { "size", juce::String (notes->getSize()) },
                                                            { "max", juce::String (FirmwareImage::maxNotesBytes) } }));
            return ExitCode::packRefused;
        }

        // The limit was met a moment ago, so a failure here is told as a change to the file in
        // between.
        const auto bytes = notes->readAll (static_cast<std::size_t> (FirmwareImage::maxNotesBytes));

        if (! bytes)
        {
            console.error (text ("cli.pack.notesChanged", { { "option", option }, { "file", argument }, { "problem", notes->getProblem() } }));
            return ExitCode::packRefused;
        }

        fields.notes[(size_t) language].replaceAll (bytes->data(), bytes->size());
        inputs.push_back (notes->getIdentity());
    }

    // The firmware is copied into the image piece by piece, never held whole: its size is what
    // the checks need.
    auto firmware = openInput (firmwareArgument, firmwareFile, console);

    if (! firmware)
        return ExitCode::packRefused;

    inputs.push_back (firmware->getIdentity());
    const auto payloadBytes = firmware->getSize();
    // The checks now include the notes and the payload size. A refusal comes before the output is
    // touched.
    const auto frame = Writer::frame (fields, payloadBytes);

    if (frame.refusal)
        return refuse (*frame.refusal, firmwareArgument, console);

    const auto outputFile = imageFileOf (outputArgument);

    if (outputFile.isDirectory())
    {
        console.error (text ("cli.pack.outputFolder", { { "file", outputArgument } }));
        return ExitCode::packRefused;
    }

    // This stands before the --force test because replacing is exactly what must not happen to an
    // input, whatever the options say. An output that does not exist yet has no identity and
    // passes.
    if (const auto output = RegularFile::identityOf (outputFile);
        output && std::find (inputs.begin(), inputs.end(), *output) != inputs.end())
    {
        console.error (text ("cli.pack.outputIsInput", { { "file", outputArgument } }));
        return ExitCode::packRefused;
    }

    const bool replace = invocation.has ("--force");

    // The link test covers a dangling link, for which exists() is false although the name is
    // taken.
    if (! replace && (outputFile.exists() || outputFile.isSymbolicLink()))
    {
        console.error (text ("cli.pack.outputExists", { { "file", outputArgument } }));
        return ExitCode::packRefused;
    }

    AtomicFile::Pending image (outputFile, AtomicFile::Access::usual, replace ? AtomicFile::Existing::replace : AtomicFile::Existing::keep);

    // The two failures part here. If the head cannot be appended, the copy is skipped and control
    // goes on to the commit, which reports the error. If the firmware cannot be copied, that has
    // been told already, and returning without a commit leaves the output name untouched.
    if (image.append (frame.head.data(), frame.head.size()) && ! copyPayload (*firmware, firmwareArgument, image, console))
        return ExitCode::packRefused;

    // The result is not tested, because the commit on the next line reports a failed append as
    // well.
    image.append (frame.tail.data(), frame.tail.size());
    const auto written = image.commit();

    if (written.failed())
    {
        console.error (text ("cli.pack.notWritten", { { "file", outputArgument }, { "problem", written.getErrorMessage() } }));
        return ExitCode::packRefused;
    }

    // Printed after the commit, so the summary describes a file that is in place.
    console.line (summaryOf (outputArgument, fields, payloadBytes));
    return ExitCode::success;
}
