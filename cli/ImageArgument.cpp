/*
 * Turns a command's IMAGE argument into an opened, checked image, or into one error sentence and
 * an exit code. The Invocation overload first gets the trust from ImageSignatureOutput and then
 * calls the other overload, which resolves the path, opens the file and tests it in three steps:
 * valid, complete, writable. The first step that fails picks both the sentence and the code.
 * Sentences quote the argument as typed, while the file is opened by its full path.
 */
#include "cli/ImageArgument.h"

#include "cli/Console.h"
#include "cli/ConsoleLanguage.h"
#include "cli/ConnectedDevice.h"
#include "cli/ImageSignatureOutput.h"
#include "device/KnownDevices.h"
#include "update/FirmwareImage.h"

juce::File imageFileOf (const juce::String& argument)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (argument);
}

juce::String whyNotAnImage (const juce::String& argument, RegularFile::Reason problem)
{
    switch (problem)
    {
        case RegularFile::Reason::missing:
            return ConsoleLanguage::text ("cli.image.missing", { { "file", argument } });
        case RegularFile::Reason::folder:
            return ConsoleLanguage::text ("cli.image.folder", { { "file", argument } });
        case RegularFile::Reason::notRegular:
            return ConsoleLanguage::text ("cli.image.notRegular", { { "file", argument } });
        case RegularFile::Reason::cannotOpen:
            return ConsoleLanguage::text ("cli.image.unreadable", { { "file", argument } });
        case RegularFile::Reason::tooLarge:
            return ConsoleLanguage::text ("cli.image.tooLarge", { { "file", argument } });
        case RegularFile::Reason::none:
            break;
    }

    // Reached for Reason::none: the file itself gave no problem, so it is the content that is not
    // a firmware image.
    return ConsoleLanguage::text ("cli.image.notImage", { { "file", argument } });
}

juce::String whyIncomplete (const juce::String& argument, const FirmwareImage& image)
{
    const auto& header = image.getHeader();

    switch (image.getPayloadState())
    {
        case FirmwareImage::PayloadState::pastEnd:
            return ConsoleLanguage::text ("cli.image.incomplete", { { "file", argument }, { "present", juce::String (image.getPayloadBytesPresent()) },
                                                                    { "size", juce::String (header.payloadSize) } });
        case FirmwareImage::PayloadState::insideHeader:
            return ConsoleLanguage::text ("cli.image.insideHeader", { { "file", argument }, { "offset", juce::String (header.payloadOffset) } });
        case FirmwareImage::PayloadState::negativeSize:
            return ConsoleLanguage::text ("cli.image.negativeSize", { { "file", argument }, { "size", juce::String (header.payloadSize) } });
        case FirmwareImage::PayloadState::noWholeBlock:
            return ConsoleLanguage::text ("cli.image.noWholeBlock", { { "file", argument }, { "block", juce::String (FirmwareImage::blockSize) },
                                                                      { "size", juce::String (header.payloadSize) } });
        case FirmwareImage::PayloadState::complete:
            break;
    }

    // Empty stands for a complete payload; runInfoCommand passes this on to endWith, which takes
    // an empty string as nothing to report.
    return {};
}

ExitCode openImageArgument (const juce::String& argument, FirmwareImage& image, const Console& console,
                            std::shared_ptr<const ImageTrust> trust)
{
    const auto file = imageFileOf (argument);
    // The trust goes in before open, so that the signature is judged against it.
    image.setTrust (std::move (trust));
    image.open (file.getFullPathName());

    if (! image.isValid())
    {
        console.error (whyNotAnImage (argument, image.getFileProblem()));
        return ExitCode::invalidImage;
    }

    // Tested before the signature: an image that is both cut short and refused by the policy ends
    // with invalidImage, not signatureRefused. endWith in InfoCommand.cpp keeps the same order.
    if (! image.isComplete())
    {
        console.error (whyIncomplete (argument, image));
        return ExitCode::invalidImage;
    }

    if (! image.isWritable())
    {
        console.error (ImageSignatureOutput::refusal (image, "'" + argument + "'"));
        return ExitCode::signatureRefused;
    }

    return ExitCode::success;
}

ExitCode openImageArgument (const Invocation& invocation, FirmwareImage& image, const Console& console)
{
    // trustOf writes this only when it returns null, so it is read only on that path.
    auto failure = ExitCode::success;
    const auto trust = ImageSignatureOutput::trustOf (invocation, console, failure);

    if (trust == nullptr)
        return failure;

    // Expects the IMAGE argument to be present; the count is not tested here.
    return openImageArgument (invocation.arguments[0], image, console, trust);
}

juce::String devicesWantedBy (const FirmwareImage& image)
{
    const auto& header = image.getHeader();

    // Both ids must be non-zero to name a device: vendor 1234 with product 0 gets the default
    // pairs below.
    if (header.vendorId != 0 && header.productId != 0)
    {
        auto text = ConnectedDevice::idText (header.vendorId, header.productId);

        // An empty name is skipped together with its space: 1234:abcd with no manufacturer and the
        // product "Sample" gives "1234:abcd Sample".
        for (auto& name : { header.manufacturer, header.product })
            if (name.isNotEmpty())
                text << " " << Console::printable (name);

        return text;
    }

    juce::StringArray pairs;

    for (auto& pair : defaultDevicePairs)
        pairs.add (ConnectedDevice::idText (pair.first, pair.second));

    return pairs.joinIntoString (ConsoleLanguage::text ("cli.or"));
}
