#pragma once

#include <juce_core/juce_core.h>

class FirmwareImage;

/// What an image's description says about its signature, in the current language. Short lines
/// under the version (the description box's first lines share their right side with buttons):
/// who signed and with which key, or that it is not signed or refused; then, for a refused
/// image or a trusted key or policy that cannot be used, a paragraph of what to do.
namespace SignatureDescription
{
    /// "Signed by X\nKey K\n", "Not signed\n", "Signature not valid\n", ...; empty before the
    /// image was read whole.
    juce::String headline (const FirmwareImage& image);

    /// Why the image is refused and what to do, and the trusted key files and policy that
    /// cannot be used, as a paragraph ending with an empty line; empty when there is nothing
    /// to say.
    juce::String advice (const FirmwareImage& image);
}
