#pragma once

#include "update/FirmwareImage.h"
#include "update/ImageBytes.h"

#include <array>
#include <cstdint>
#include <memory>

/// What an update writes: an image's bytes as its one whole read found them, with the parts
/// the transfer needs taken from those bytes, and the digests and signature verdict of the
/// same read. Made by FirmwareImage only for an image that may be written (complete, its
/// signature accepted); immutable, and shared (std::shared_ptr<const CheckedImage>) by the
/// image and every write thread, so that every unit of a run writes from the one check.
///
/// Any thread.
class CheckedImage final
{
public:
    CheckedImage (std::shared_ptr<const ImageBytes> fileBytes, const FirmwareImage::Header& header,
                  const std::array<std::uint8_t, FirmwareImage::postUpdateBlockSize>& postUpdateBlock,
                  juce::String sentBytesDigest, SignatureCheck signature);

    /// The bytes an update sends: the payload's whole blocks, getBlockCount() * blockSize.
    const std::uint8_t* getSentBytes() const noexcept          { return bytes->data() + header.payloadOffset; }
    std::uint32_t getBlockCount() const noexcept               { return blockCount; }

    const FirmwareImage::Header& getHeader() const noexcept    { return header; }
    const std::array<std::uint8_t, FirmwareImage::postUpdateBlockSize>& getPostUpdateBlock() const noexcept { return postUpdateBlock; }
    int getPostUpdateDelaySeconds() const noexcept             { return FirmwareImage::postUpdateDelaySeconds (postUpdateBlock); }

    /// The SHA-256 of getSentBytes().
    const juce::String& getSentBytesDigest() const noexcept    { return sentBytesDigest; }

    /// The signature's check, which the policy accepted.
    const SignatureCheck& getSignature() const noexcept        { return signature; }

    /// The whole file, as it was read.
    const ImageBytes& getFileBytes() const noexcept            { return *bytes; }

private:
    const std::shared_ptr<const ImageBytes> bytes;
    const FirmwareImage::Header header;
    const std::array<std::uint8_t, FirmwareImage::postUpdateBlockSize> postUpdateBlock;
    const std::uint32_t blockCount;
    const juce::String sentBytesDigest;
    const SignatureCheck signature;

    JUCE_DECLARE_NON_COPYABLE (CheckedImage)
};
