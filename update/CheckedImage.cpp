/*
 * Fixes the parts of a checked image that a transfer needs, sharing the file's bytes instead of
 * copying them.
 */
#include "update/CheckedImage.h"

// The block count rounds down: a payload of ten and a half blocks counts as 10. A negative size
// becomes 0 before the cast to unsigned, which would otherwise wrap.
CheckedImage::CheckedImage (std::shared_ptr<const ImageBytes> fileBytes, const FirmwareImage::Header& imageHeader,
                            const std::array<std::uint8_t, FirmwareImage::postUpdateBlockSize>& block,
                            juce::String digest, SignatureCheck check)
    : bytes (std::move (fileBytes)),
      header (imageHeader),
      postUpdateBlock (block),
      blockCount (static_cast<std::uint32_t> (juce::jmax (0, imageHeader.payloadSize) / FirmwareImage::blockSize)),
      sentBytesDigest (std::move (digest)),
      signature (std::move (check))
{
    // FirmwareImage makes one only of a complete payload, which the bytes hold whole.
    jassert (header.payloadOffset >= 0
             && header.payloadOffset + static_cast<juce::int64> (blockCount) * FirmwareImage::blockSize <= bytes->getSize());
}
