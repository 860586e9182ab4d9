#pragma once

#include "trust/Blake2b512.h"
#include "trust/SignatureCheck.h"
#include "trust/SmallFile.h"
#include "trust/TrustedKeys.h"

/// The detached minisign signature of an image: `IMAGE.minisig` beside it, over the image's
/// BLAKE2b-512 (the prehash, which the image loader computes while it reads the file, so the
/// bytes checked are the bytes read).
class ImageSignature final
{
public:
    /// The signature file of an image: its full name with ".minisig" added.
    static juce::File signatureFileOf (const juce::File& image);

    /// Reads the signature file of the image (absent, unreadable, or its bytes).
    static SmallFile readSignatureFileOf (const juce::File& image);

    /// Checks the signature file's content against the image's prehash and the trusted keys.
    /// The order of the verdicts: no file (none); unreadable, malformed, legacy (invalid); a key
    /// id no trusted key has (untrusted); then the signature and the trusted comment with each
    /// trusted key of that id (valid when one verifies both, else invalid).
    static SignatureCheck check (const Blake2b512::Digest& prehash, const SmallFile& signatureFile, const TrustedKeys& keys);

    /// A signature file is no larger than this (minisign's trusted comment is at most 8 KiB).
    static constexpr size_t maxSignatureFileSize = 16384;

    ImageSignature() = delete;
};
