/*
 * Shows what a firmware image contains, as one JSON record or as labelled rows followed by the
 * release notes. The command gets the trust, opens the image and gathers its values once, so both
 * forms report the same numbers. An image that opens but is incomplete or refused is still shown
 * in full; endWith prints the error afterwards and picks the exit code. Only an unusable trust or
 * a file that is not a firmware image ends the command before anything is shown.
 */
#include "cli/InfoCommand.h"

#include "cli/ConnectedDevice.h"
#include "cli/Console.h"
#include "cli/ConsoleLanguage.h"
#include "cli/ImageArgument.h"
#include "cli/ImageSignatureOutput.h"
#include "cli/LabelColumn.h"
#include "update/FirmwareImage.h"
#include <cstdint>
#include <iterator>

namespace
{

using ConsoleLanguage::text;

constexpr juce::int64 blockSize = FirmwareImage::blockSize;

// These names are the "payload_state" values of the JSON record, so scripts may depend on them;
// they are not translated. Note that pastEnd is written as "incomplete".
const char* payloadStateName (FirmwareImage::PayloadState state)
{
    switch (state)
    {
        case FirmwareImage::PayloadState::complete:     return "complete";
        case FirmwareImage::PayloadState::pastEnd:      return "incomplete";
        case FirmwareImage::PayloadState::insideHeader: return "inside_header";
        case FirmwareImage::PayloadState::negativeSize: return "negative_size";
        case FirmwareImage::PayloadState::noWholeBlock: return "no_whole_block";
    }

    // The switch has no default, which lets a compiler warn when a new state has no name; this
    // line covers a value outside the listed ones.
    return "unknown";
}

/// What is shown of an image that cannot be sent ends with its error and the invalid-image
/// code; of one whose signature is refused, with why and the signature code.
ExitCode endWith (const juce::String& problem, const FirmwareImage& image, const juce::String& argument, const Console& console)
{
    // The payload problem wins over the signature, as in openImageArgument, so an image with both
    // faults gives invalidImage and one error sentence.
    if (problem.isNotEmpty())
    {
        console.error (problem);
        return ExitCode::invalidImage;
    }

    if (! image.isWritable())
    {
        console.error (ImageSignatureOutput::refusal (image, "'" + argument + "'"));
        return ExitCode::signatureRefused;
    }

    return ExitCode::success;
}

/// Why a signature does not count, in a few words.
juce::String reasonOf (SignatureCheck::Problem problem)
{
    // Problem::none and any value not listed give an empty string. signatureSummary asks only when
    // the signature is not valid.
    switch (problem)
    {
        case SignatureCheck::Problem::none:                break;
        case SignatureCheck::Problem::notSigned:           return text ("cli.info.notSigned");
        case SignatureCheck::Problem::unreadableSignature: return text ("cli.info.unreadableSignature");
        case SignatureCheck::Problem::malformedSignature:  return text ("cli.info.malformedSignature");
        case SignatureCheck::Problem::legacyFormat:        return text ("cli.info.legacySignature");
        case SignatureCheck::Problem::untrustedKey:        return text ("cli.info.untrustedKey");
        case SignatureCheck::Problem::badSignature:        return text ("cli.info.badSignature");
        case SignatureCheck::Problem::badTrustedComment:   return text ("cli.info.badTrustedComment");
    }

    return {};
}

/// The signature in a few words: who signed, or why it does not count. The status stays the
/// name --json gives it.
juce::String signatureSummary (const FirmwareImage& image)
{
    const auto& check = image.getSignature();
    // Adds the key id to a summary when there is one; an image without a signature has no key to
    // name, and its summary stays as it is.
    const auto withKey = [&check] (const juce::String& summary)
    {
        return check.keyId.isEmpty() ? summary : text ("cli.info.withKey", { { "text", summary }, { "key", check.keyId } });
    };

    // Comes before the validity test, so a file that changed while it was read is not shown as
    // signed, even if its check passed.
    if (image.wasChangedWhileRead())
        return text ("cli.info.changedWhileRead");

    if (check.isValid())
        return withKey (ImageSignatureOutput::signedBy (check));

    // An unsigned image gives "none: " followed by the translated reason. The first word is not
    // translated, so it matches the JSON field.
    return withKey (juce::String (SignatureCheck::nameOf (check.status)) + ": " + reasonOf (check.problem));
}

} // namespace

ExitCode runInfoCommand (const Invocation& invocation, const Console& console)
{
    const auto path = invocation.arguments[0];
    // FirmwareImage picks the notes of the current language while it reads the header: the
    // program's language (ConsoleLanguage), which --language chooses.
    const auto language = juce::translate ("langKey");

    auto failure = ExitCode::success;
    const auto trust = ImageSignatureOutput::trustOf (invocation, console, failure);

    if (trust == nullptr)
        return failure;

    const auto file = imageFileOf (path);
    FirmwareImage image;
    // Has to precede open, so that the signature is judged against the trust the options asked
    // for.
    image.setTrust (trust);

    if (! image.open (file.getFullPathName()))
    {
        console.error (whyNotAnImage (path, image.getFileProblem()));
        return ExitCode::invalidImage;
    }

    const auto& header = image.getHeader();
    const auto payloadSize = static_cast<juce::int64> (header.payloadSize);
    const auto blocks = image.getBlockCount();
    const auto bytesNotSent = image.getBytesNotSent();
    // Empty for a complete image. A problem does not stop the command here; it is kept until
    // endWith, after the output.
    const auto problem = whyIncomplete (path, image);
    const auto& notes = image.getNotes();

    // Both forms end through endWith, so the exit code does not depend on --json.
    if (invocation.has ("--json"))
    {
        JsonLine record ("image");
        record.text ("path", image.getPath())
              .integer ("format_version", header.formatVersion)
              .text ("vendor_id", ConnectedDevice::hexId (header.vendorId))
              .text ("product_id", ConnectedDevice::hexId (header.productId))
              .text ("manufacturer", header.manufacturer)
              .text ("product", header.product)
              .text ("version", header.version)
              .text ("language", language)
              .text ("notes", notes)
              .integer ("payload_size", payloadSize)
              .text ("payload_state", payloadStateName (image.getPayloadState()))
              .integer ("payload_bytes_present", image.getPayloadBytesPresent())
              .integer ("block_size", blockSize)
              .integer ("blocks", blocks)
              .integer ("bytes_not_sent", bytesNotSent)
              .text ("sha256", image.getPayloadDigest())
              .integer ("sha256_bytes", image.getPayloadDigestBytes());
        // addTo returns the same record, so the key id lands right after "signature" and "signer".
        ImageSignatureOutput::addTo (record, image).text ("key_id", image.getSignature().keyId);
        console.record (record);
        return endWith (problem, image, path, console);
    }

    // Labels and values are matched by position: entry 0 of both is the file, entry 10 the
    // signature. A new row needs an entry at the same place in each array.
    const char* const labelKeys[] = { "cli.info.file", "cli.info.formatVersion", "cli.info.device", "cli.info.manufacturer",
                                      "cli.info.product", "cli.info.version", "cli.info.payload", "cli.info.blocksSent",
                                      "cli.info.notSent", "cli.info.digest", "cli.label.signature" };
    const juce::String values[] = {
        image.getPath(),
        juce::String (header.formatVersion),
        ConnectedDevice::idText (header.vendorId, header.productId),
        header.manufacturer,
        header.product,
        header.version,
        image.isComplete() ? text ("cli.info.payloadBytes", { { "size", juce::String (payloadSize) } })
                           : text ("cli.info.payloadInFile", { { "size", juce::String (payloadSize) },
                                                               { "present", juce::String (image.getPayloadBytesPresent()) } }),
        text ("cli.info.blocks", { { "count", juce::String (blocks) }, { "size", juce::String (blockSize) } }),
        text ("cli.info.notSentBytes", { { "count", juce::String (bytesNotSent) } }),
        text ("cli.info.digestOf", { { "digest", image.getPayloadDigest() }, { "count", juce::String (image.getPayloadDigestBytes()) } }),
        signatureSummary (image),
    };
    // Catches a row added to one array only. It cannot notice two entries in the wrong order.
    static_assert (std::size (labelKeys) == std::size (values));

    // All labels are translated before the first row is printed, because LabelColumn is built from
    // the whole set, whose lengths differ by language.
    juce::StringArray labels;

    for (auto* key : labelKeys)
        labels.add (text (key));

    const LabelColumn rows (labels, 16);

    // Some values, such as manufacturer and product, are text taken from the image, so each value
    // goes through Console::printable first.
    for (int i = 0; i < labels.size(); ++i)
        console.line (rows.row (labels[i], Console::printable (values[i])));

    console.line (text ("cli.info.notes", { { "language", language } }));

    // A console line is one line: the notes go one line each (no notes: one empty line).
    auto noteLines = juce::StringArray::fromLines (notes);

    // Empty notes give no lines at all; one empty line is added so that the notes heading is still
    // followed by something.
    if (noteLines.isEmpty())
        noteLines.add ({});

    for (auto& line : noteLines)
        console.line (line);

    // Called last, so the error sentence comes after everything that was shown.
    return endWith (problem, image, path, console);
}
