#pragma once

#include "trust/Blake2b512.h"
#include "trust/MinisignPublicKey.h"

#include <optional>
#include <string>

class MinisignSecretKey;

/// A detached signature in minisign's format (`FILE.minisig`), four lines:
///   untrusted comment: ...
///   base64 of the algorithm (2 bytes), the key id (8) and the Ed25519 signature (64)
///   trusted comment: TEXT
///   base64 of the global signature (64): Ed25519 over the signature bytes followed by TEXT
/// "ED" signs the file's BLAKE2b-512 (the prehash, which is all this program checks); "Ed" is
/// minisign's legacy form (`minisign -S -l`), which signs the file itself: it is recognised,
/// so that it can be refused by name, and never verified here.
class MinisignSignature final
{
public:
    enum class Algorithm { prehashed, legacy };

    /// A signature, or why the text is none: `problem` is a phrase ("the second line is not
    /// valid base64", "it has 3 lines instead of 4").
    struct Parsed;

    static Parsed parse (const std::string& fileText);

    /// A prehashed signature of the file whose BLAKE2b-512 is `prehash`. The trusted comment is
    /// one line (no "\r" or "\n"; the caller checks), the untrusted comment likewise.
    static MinisignSignature create (const MinisignSecretKey& key, const Blake2b512::Digest& prehash,
                                     const std::string& trustedComment,
                                     const std::string& untrustedComment = "signature from device-updater-cli secret key");

    /// The `.minisig` file.
    std::string toText() const;

    enum class Check
    {
        valid,              ///< the signature of the prehash and the global signature verify
        wrongKey,           ///< the key's id is not the signature's
        legacyFormat,       ///< "Ed": not checked here
        badSignature,       ///< the signature does not verify for this prehash
        badTrustedComment   ///< the signature verifies, the trusted comment or its global signature was changed
    };

    /// Checks the signature with `key` against the prehash of the file.
    Check verify (const MinisignPublicKey& key, const Blake2b512::Digest& prehash) const;

    Algorithm algorithm() const noexcept            { return kind; }
    const MinisignKeyId& keyId() const noexcept     { return id; }

    /// The trusted comment's text as its bytes (what the global signature covers), and as a
    /// juce::String (UTF-8 decoded) for showing.
    const std::string& trustedCommentBytes() const noexcept    { return trusted; }
    juce::String trustedComment() const                        { return juce::String::fromUTF8 (trusted.data(), static_cast<int> (trusted.size())); }

private:
    MinisignSignature() = default;

    Algorithm kind = Algorithm::prehashed;
    MinisignKeyId id;
    MinisignPublicKey::Signature signature {};
    std::string untrusted;
    std::string trusted;
    MinisignPublicKey::Signature globalSignature {};
};

struct MinisignSignature::Parsed
{
    std::optional<MinisignSignature> signature;
    juce::String problem;
};
