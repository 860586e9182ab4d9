#pragma once

#include "trust/MinisignKeyId.h"

#include <array>
#include <optional>
#include <string>

/// An Ed25519 public key in minisign's format: a `.pub` file is the line
/// "untrusted comment: ..." and the base64 of "Ed", the key id (8 bytes) and the key (32).
class MinisignPublicKey final
{
public:
    static constexpr size_t keySize = 32;
    static constexpr size_t signatureSize = 64;
    using Key = std::array<std::uint8_t, keySize>;
    using Signature = std::array<std::uint8_t, signatureSize>;

    MinisignPublicKey (const MinisignKeyId& keyId, const Key& key) noexcept;

    /// A key, or why the text is none: `problem` is a phrase such as "the second line is not
    /// valid base64", for "the key file X cannot be used: ...".
    struct Parsed;

    /// Parses the text of a `.pub` file (line ends "\n" or "\r\n"; nothing but empty lines after the key).
    static Parsed parse (const std::string& fileText);

    /// The `.pub` file, as minisign writes it: "untrusted comment: minisign public key <KEY ID>".
    std::string toText() const;

    const MinisignKeyId& keyId() const noexcept    { return id; }
    const Key& key() const noexcept                { return publicKey; }

    /// True when `signature` is this key's Ed25519 signature of the message.
    bool verifies (const void* message, size_t size, const Signature& signature) const;

private:
    MinisignKeyId id;
    Key publicKey {};
};

struct MinisignPublicKey::Parsed
{
    std::optional<MinisignPublicKey> key;
    juce::String problem;
};
