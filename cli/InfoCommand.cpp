#include "cli/InfoCommand.h"

#include "cli/ConnectedDevice.h"
#include "cli/Console.h"
#include "cli/ImageArgument.h"
#include "cli/ImageSignatureOutput.h"
#include "update/FirmwareImage.h"
#include <cstdint>

namespace
{

constexpr juce::int64 blockSize = FirmwareImage::blockSize;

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

    return "unknown";
}

/// What is shown of an image that cannot be sent ends with its error and the invalid-image
/// code; of one whose signature is refused, with why and the signature code.
ExitCode endWith (const juce::String& problem, const FirmwareImage& image, const juce::String& argument, const Console& console)
{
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

/// The signature in a few words: who signed, or why it does not count.
juce::String signatureSummary (const FirmwareImage& image)
{
    const auto& check = image.getSignature();

    if (image.wasChangedWhileRead())
        return "invalid: the file changed while it was read";

    if (check.isValid())
        return ImageSignatureOutput::signedBy (check) + " (key " + check.keyId + ")";

    return juce::String (SignatureCheck::nameOf (check.status)) + ": " + SignatureCheck::reasonOf (check.problem)
         + (check.keyId.isNotEmpty() ? " (key " + check.keyId + ")" : juce::String());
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
    const auto problem = whyIncomplete (path, image);
    const auto& notes = image.getNotes();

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
        ImageSignatureOutput::addTo (record, image).text ("key_id", image.getSignature().keyId);
        console.record (record);
        return endWith (problem, image, path, console);
    }

    const auto row = [&] (const juce::String& label, const juce::String& value)
    {
        console.line ((label + ":").paddedRight (' ', 16) + Console::printable (value));
    };

    row ("file", image.getPath());
    row ("format version", juce::String (header.formatVersion));
    row ("device", ConnectedDevice::idText (header.vendorId, header.productId));
    row ("manufacturer", header.manufacturer);
    row ("product", header.product);
    row ("version", header.version);
    row ("payload", juce::String (payloadSize) + " bytes"
                    + (image.isComplete() ? juce::String() : " (" + juce::String (image.getPayloadBytesPresent()) + " in the file)"));
    row ("blocks sent", juce::String (blocks) + " of " + juce::String (blockSize) + " bytes");
    row ("not sent", juce::String (bytesNotSent) + " bytes after the last whole block");
    row ("sha-256", image.getPayloadDigest() + " (" + juce::String (image.getPayloadDigestBytes()) + " payload bytes in the file)");
    row ("signature", signatureSummary (image));
    console.line ("notes (" + language + "):");

    // A console line is one line: the notes go one line each (no notes: one empty line).
    auto noteLines = juce::StringArray::fromLines (notes);

    if (noteLines.isEmpty())
        noteLines.add ({});

    for (auto& line : noteLines)
        console.line (line);

    return endWith (problem, image, path, console);
}
