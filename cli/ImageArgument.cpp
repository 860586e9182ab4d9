#include "cli/ImageArgument.h"

#include "cli/Console.h"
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
            return "'" + argument + "' does not exist; check the path of the firmware image.";
        case RegularFile::Reason::folder:
            return "'" + argument + "' is a folder; give the path of a firmware image file (*.bin).";
        case RegularFile::Reason::notRegular:
            return "'" + argument + "' is not a regular file (a pipe, socket or device), so it holds no firmware image; "
                   "give the path of the image file (*.bin).";
        case RegularFile::Reason::cannotOpen:
            return "'" + argument + "' cannot be read; check its permissions.";
        case RegularFile::Reason::tooLarge:
            return "'" + argument + "' is larger than 4 GiB, more than any firmware image holds; choose the .bin file made for the device.";
        case RegularFile::Reason::none:
            break;
    }

    return "'" + argument + "' is not a firmware image (a VEK DFU file of format 0 or 2); choose the .bin file made for the device.";
}

juce::String whyIncomplete (const juce::String& argument, const FirmwareImage& image)
{
    const auto& header = image.getHeader();

    switch (image.getPayloadState())
    {
        case FirmwareImage::PayloadState::pastEnd:
            return "'" + argument + "' is incomplete: it holds " + juce::String (image.getPayloadBytesPresent()) + " of the "
                   + juce::String (header.payloadSize) + " payload bytes its header names; download it again.";
        case FirmwareImage::PayloadState::insideHeader:
            return "'" + argument + "' is damaged: its payload would start at byte " + juce::String (header.payloadOffset)
                   + ", inside its header; choose another image.";
        case FirmwareImage::PayloadState::negativeSize:
            return "'" + argument + "' is damaged: its payload size field (" + juce::String (header.payloadSize)
                   + ") is negative; choose another image.";
        case FirmwareImage::PayloadState::noWholeBlock:
            return "'" + argument + "' holds no whole " + juce::String (FirmwareImage::blockSize) + "-byte block (its payload is "
                   + juce::String (header.payloadSize) + " bytes), so nothing could be written to the device; choose another image.";
        case FirmwareImage::PayloadState::complete:
            break;
    }

    return {};
}

ExitCode openImageArgument (const juce::String& argument, FirmwareImage& image, const Console& console,
                            std::shared_ptr<const ImageTrust> trust)
{
    const auto file = imageFileOf (argument);
    image.setTrust (std::move (trust));
    image.open (file.getFullPathName());

    if (! image.isValid())
    {
        console.error (whyNotAnImage (argument, image.getFileProblem()));
        return ExitCode::invalidImage;
    }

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
    auto failure = ExitCode::success;
    const auto trust = ImageSignatureOutput::trustOf (invocation, console, failure);

    if (trust == nullptr)
        return failure;

    return openImageArgument (invocation.arguments[0], image, console, trust);
}

juce::String devicesWantedBy (const FirmwareImage& image)
{
    const auto& header = image.getHeader();

    if (header.vendorId != 0 && header.productId != 0)
    {
        auto text = ConnectedDevice::idText (header.vendorId, header.productId);

        for (auto& name : { header.manufacturer, header.product })
            if (name.isNotEmpty())
                text << " " << Console::printable (name);

        return text;
    }

    juce::StringArray pairs;

    for (auto& pair : defaultDevicePairs)
        pairs.add (ConnectedDevice::idText (pair.first, pair.second));

    return pairs.joinIntoString (" or ");
}
