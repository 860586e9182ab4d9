#pragma once

#include <juce_core/juce_core.h>

class FirmwareImage;

/// The text the description box shows for an image, in the current language: the product and
/// version lines, the signature's lines (SignatureDescription), what is wrong with the payload
/// and the bytes after the last whole block that are not sent, a paragraph of advice for a
/// refused image, then the notes. Empty for an image whose header could not be read.
namespace ImageDescription
{
    juce::String of (const FirmwareImage& image);

    /// What is wrong with the payload, if anything, and the bytes not sent: lines ending with "\n".
    juce::String payloadLines (const FirmwareImage& image);
}
