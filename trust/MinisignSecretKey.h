#pragma once

#include "trust/MinisignPublicKey.h"

#include <optional>
#include <string>

/// An Ed25519 secret key in minisign's format, and the key pair it belongs to. A secret key
/// file is the line "untrusted comment: ..." and the base64 of 158 bytes: "Ed", the key
/// derivation ("Sc": scrypt from a password, or two zero bytes: not encrypted), "B2", the
/// scrypt salt (32), its opslimit and memlimit (8 each, little-endian), then the key id (8),
/// the secret key (64: seed and public key) and a checksum (32), the last three XORed with
/// the scrypt output when encrypted. The checksum is BLAKE2b-256 over "Ed", the key id and the
/// secret key. minisign 0.11 writes a zero checksum into a key without password (-W); such a
/// key is read, and one whose checksum is set must match.
///
/// The key bytes are wiped when the object goes; it can be moved, not copied.
class MinisignSecretKey final
{
public:
    static constexpr size_t secretSize = 64;

    /// A secret key file is no larger than this (minisign's is some 300 bytes).
    static constexpr size_t maxFileSize = 4096;

    /// The cost of deriving the key from a password (libsodium's crypto_pwhash_scryptsalsa208sha256).
    struct KdfCost
    {
        std::uint64_t opsLimit = 0;
        std::uint64_t memLimit = 0;

        /// What minisign uses: the "sensitive" limits (33554432 operations, 1 GiB of memory;
        /// some seconds per derivation).
        static KdfCost minisign() noexcept;
    };

    /// A new random key pair with a random key id; nothing when libsodium cannot be started.
    static std::optional<MinisignSecretKey> generate();

    /// What a file holds before any password is known.
    struct Inspected
    {
        bool wellFormed = false;
        bool encrypted = false;   ///< a password is needed to load it
        juce::String problem;     ///< when not well formed: a phrase, as MinisignPublicKey::Parsed has it
    };

    static Inspected inspect (const std::string& fileText);

    enum class LoadProblem
    {
        none,
        malformed,              ///< not a minisign secret key file (`reason` says what is wrong)
        wrongPassword,          ///< encrypted, and the password gives a key whose checksum does not match
        keyDerivationFailed,    ///< scrypt failed (not enough memory for the file's memlimit)
        damaged                 ///< not encrypted, and the key or its checksum does not match itself
    };

    struct Loaded;

    /// Reads a secret key file; `password` is used only when the file is encrypted.
    static Loaded load (const std::string& fileText, const std::string& password);

    /// The file without password: the key stored in the clear (minisign -W).
    std::string toText() const;

    /// The file encrypted with the password; nothing when the derivation fails.
    std::optional<std::string> toEncryptedText (const std::string& password, KdfCost cost = KdfCost::minisign()) const;

    const MinisignKeyId& keyId() const noexcept    { return id; }
    MinisignPublicKey publicKey() const;

    /// The Ed25519 signature of the message.
    MinisignPublicKey::Signature sign (const void* message, size_t size) const;

    MinisignSecretKey (MinisignSecretKey&& other) noexcept;
    MinisignSecretKey& operator= (MinisignSecretKey&& other) noexcept;
    ~MinisignSecretKey();

private:
    MinisignSecretKey() = default;

    std::string fileText (bool encrypted, const std::array<std::uint8_t, 32>& salt, KdfCost cost,
                          const std::uint8_t* stream) const;

    MinisignKeyId id;
    std::array<std::uint8_t, secretSize> secret {};

    JUCE_DECLARE_NON_COPYABLE (MinisignSecretKey)
};

struct MinisignSecretKey::Loaded
{
    std::optional<MinisignSecretKey> key;
    LoadProblem problem = LoadProblem::none;
    juce::String reason;    ///< a phrase for any problem
};
