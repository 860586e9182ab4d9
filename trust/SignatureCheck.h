#pragma once

#include <juce_core/juce_core.h>

/// What the check of an image's signature found (ImageSignature::check).
struct SignatureCheck
{
    /// The four outcomes the program's outputs name ("signature" in the NDJSON records).
    enum class Status
    {
        valid,      ///< signed with a trusted key, and both signatures verify
        none,       ///< no signature file beside the image
        untrusted,  ///< a well-formed signature by a key that is not trusted (whether it would verify is not asked)
        invalid     ///< a signature that cannot be read, is malformed, is of the refused legacy kind, or does not verify
    };

    /// Why the status is not `valid`.
    enum class Problem
    {
        none,                 ///< valid
        notSigned,            ///< Status::none
        unreadableSignature,  ///< the signature file is there but cannot be read (`detail` says why)
        malformedSignature,   ///< not a minisign signature (`detail` says what is wrong)
        legacyFormat,         ///< minisign's legacy non-prehashed "Ed" signature, refused
        untrustedKey,         ///< Status::untrusted
        badSignature,         ///< the signature does not verify: the image or the signature was changed
        badTrustedComment     ///< the signature verifies, but the trusted comment was changed after signing
    };

    Status status = Status::none;
    Problem problem = Problem::notSigned;
    juce::String signer;     ///< the trusted comment; only for `valid` (an unverified comment is nobody's word)
    juce::String keyId;      ///< the signature's key id (MinisignKeyId::toString) once it parsed; else empty
    juce::String keyFile;    ///< for `valid`: the trusted key file that verified it (empty for a key added by the program)
    juce::String detail;     ///< for unreadable and malformed signatures: what is wrong, a phrase

    bool isValid() const noexcept    { return status == Status::valid; }

    /// "valid", "none", "untrusted", "invalid": the names of the NDJSON output.
    static const char* nameOf (Status status) noexcept;

    /// The problem in a few English words, for a status line or a log:
    ///   notSigned            "not signed"
    ///   unreadableSignature  "the signature file cannot be read"
    ///   malformedSignature   "malformed signature file"
    ///   legacyFormat         "legacy signature, re-sign with minisign -S"
    ///   untrustedKey         "signed with a key that is not trusted"
    ///   badSignature         "bad signature: the image or its signature was changed after signing"
    ///   badTrustedComment    "bad signature: the trusted comment was changed after signing"
    static const char* reasonOf (Problem problem) noexcept;
};
