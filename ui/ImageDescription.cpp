/*
 * Assembles the description from an image's header, signature, payload state and notes. of() joins
 * the parts in a fixed order and takes the payload's part from payloadLines(), which is empty when
 * the payload is complete and no bytes are left over.
 */
#include "ui/ImageDescription.h"

#include "ui/SignatureDescription.h"
#include "update/FirmwareImage.h"

juce::String ImageDescription::of (const FirmwareImage& image)
{
    if (! image.hasHeader())
        return {};

    const auto& header = image.getHeader();
    // The lone "\n" before the advice is added even when the advice is empty.
    return juce::translate ("Product:") + header.product + "\n"
         + juce::translate ("Version:") + header.version + "\n"
         + SignatureDescription::headline (image)
         + payloadLines (image)
         + "\n" + SignatureDescription::advice (image)
         + image.getNotes();
}

// Uses the header without asking hasHeader(); of() has done that before it calls.
juce::String ImageDescription::payloadLines (const FirmwareImage& image)
{
    juce::String text;

    using PayloadState = FirmwareImage::PayloadState;
    const auto& header = image.getHeader();

    switch (image.getPayloadState())
    {
        case PayloadState::pastEnd:
            // With 100 of 400 bytes there, {present} becomes 100 and {expected} 400.
            text << juce::translate ("info.incomplete").replace ("{present}", juce::String (image.getPayloadBytesPresent()))
                                                       .replace ("{expected}", juce::String (header.payloadSize)) << "\n";
            break;
        // Breaks instead of returning, so the line about bytes not sent can still follow.
        case PayloadState::insideHeader:  text << juce::translate ("info.insideHeader") << "\n"; break;
        case PayloadState::negativeSize:  text << juce::translate ("info.negativeSize") << "\n"; break;
        case PayloadState::noWholeBlock:
            text << juce::translate ("info.noWholeBlock").replace ("{size}", juce::String (header.payloadSize)) << "\n";
            return text; // the bytes not sent are the whole payload: said already
        case PayloadState::complete:      break;
    }

    if (image.getBytesNotSent() > 0)
        text << juce::translate ("info.notSent").replace ("{count}", juce::String (image.getBytesNotSent())) << "\n";

    return text;
}

