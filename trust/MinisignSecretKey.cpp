/*
 * Makes, reads, writes and uses minisign secret keys. A file is one 158-byte record in base64,
 * whose last 104 bytes are XORed with an scrypt stream when there is a password. Loading decodes
 * the record, removes the stream, then compares the checksum and the public half before it hands
 * out a key; writing runs the same steps backwards. Buffers that held key material are wiped once
 * their content has been copied or encoded, and a key object wipes itself when moved from or
 * destroyed.
 */
#include "trust/MinisignSecretKey.h"

#include "trust/MinisignText.h"
#include "trust/Sodium.h"

#include <sodium.h>

#include <cstring>
#include <limits>

namespace
{

// The 158 bytes of the file, by offset.
constexpr size_t signatureAlgorithmAt = 0;
constexpr size_t kdfAlgorithmAt = 2;
constexpr size_t checksumAlgorithmAt = 4;
constexpr size_t saltAt = 6;
constexpr size_t saltSize = 32;
// 38. This limit and the next are 8-byte little-endian numbers, so the memory limit starts at 46.
constexpr size_t opsLimitAt = saltAt + saltSize;
constexpr size_t memLimitAt = opsLimitAt + 8;
constexpr size_t keyIdAt = memLimitAt + 8;                      // 54: the encrypted part begins
constexpr size_t secretAt = keyIdAt + 8;
// 126: the 64 secret bytes start at 62, right after the key id.
constexpr size_t checksumAt = secretAt + MinisignSecretKey::secretSize;
constexpr size_t checksumSize = 32;
constexpr size_t fileSize = checksumAt + checksumSize;          // 158
constexpr size_t encryptedSize = fileSize - keyIdAt;            // 104

// Two bytes each with no terminating zero, so they must be compared and copied with an explicit
// length.
const char kdfScrypt[2] = { 'S', 'c' };
const char kdfNone[2] = { 0, 0 };

// Starts at the highest byte and shifts, so the result does not depend on the machine's byte
// order: 00 00 00 02 followed by four zero bytes gives 0x02000000, or 33554432. The cast to
// unsigned keeps a byte above 0x7F from spreading its sign bit over the value.
std::uint64_t readLittleEndian (const char* bytes)
{
    std::uint64_t value = 0;

    for (int i = 7; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t> (bytes[i]);

    return value;
}

void writeLittleEndian (std::uint8_t* bytes, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<std::uint8_t> (value >> (8 * i));
}

/// The bytes of a well-formed file, or why it is not one.
std::optional<std::string> decodeFile (const std::string& fileText, juce::String& problem)
{
    const auto lines = MinisignText::linesOf (fileText);

    if (lines.empty())
    {
        problem = "the file is empty";
        return std::nullopt;
    }

    if (lines[0].rfind (MinisignText::untrustedPrefix, 0) != 0)
    {
        problem = "its first line does not begin with \"untrusted comment: \"";
        return std::nullopt;
    }

    if (lines.size() != 2)
    {
        problem = lines.size() < 2 ? "it has no second line, the key" : "it has more than two lines";
        return std::nullopt;
    }

    juce::String why;
    auto bytes = MinisignText::decodeField (lines[1], fileSize, why);

    if (! bytes)
    {
        problem = "the key line is wrong: " + why + " (is it a public key?)";
        return std::nullopt;
    }

    // Each refused tag sets its own message and falls through to the wipe below; only a record
    // with all three tags known is returned.
    if (bytes->compare (signatureAlgorithmAt, 2, "Ed") != 0)
        problem = "the key is not an Ed25519 key of minisign (it does not begin with \"Ed\")";
    else if (bytes->compare (checksumAlgorithmAt, 2, "B2") != 0)
        problem = "its checksum is not of the kind minisign writes (\"B2\")";
    else if (std::memcmp (bytes->data() + kdfAlgorithmAt, kdfScrypt, 2) != 0 && std::memcmp (bytes->data() + kdfAlgorithmAt, kdfNone, 2) != 0)
        problem = "its key is protected in a way minisign does not write (neither scrypt nor no password)";
    else
        return bytes;

    // The refused record may still hold an unencrypted secret.
    sodium_memzero (bytes->data(), bytes->size());
    return std::nullopt;
}

// Covers the "Ed" tag, the key id and the secret in their plain form, so it has to be computed
// before the stream is applied when writing and after it is removed when loading. Salt, limits and
// the KDF tag are not covered.
void checksumOf (const MinisignKeyId& keyId, const std::uint8_t* secret, std::uint8_t* checksum)
{
    crypto_generichash_state state;
    crypto_generichash_init (&state, nullptr, 0, checksumSize);
    crypto_generichash_update (&state, reinterpret_cast<const unsigned char*> ("Ed"), 2);
    crypto_generichash_update (&state, keyId.bytes.data(), keyId.bytes.size());
    crypto_generichash_update (&state, secret, MinisignSecretKey::secretSize);
    crypto_generichash_final (&state, checksum, checksumSize);
    sodium_memzero (&state, sizeof (state));
}

/// The scrypt output that is XORed with the key id, the secret key and the checksum.
bool deriveStream (const std::string& password, const std::uint8_t* salt, MinisignSecretKey::KdfCost cost, std::uint8_t* stream)
{
    // The limit can come from a file as a 64-bit number; where size_t is 32 bits, the cast below
    // would cut it down to a different cost and so a different stream.
    if (cost.memLimit > std::numeric_limits<size_t>::max())
        return false;

    return crypto_pwhash_scryptsalsa208sha256 (stream, encryptedSize, password.data(), password.size(), salt,
                                               static_cast<unsigned long long> (cost.opsLimit),
                                               static_cast<size_t> (cost.memLimit)) == 0;
}

} // namespace

MinisignSecretKey::KdfCost MinisignSecretKey::KdfCost::minisign() noexcept
{
    return { crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE, crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE };
}

std::optional<MinisignSecretKey> MinisignSecretKey::generate()
{
    if (! Sodium::ready())
        return std::nullopt;

    MinisignSecretKey key;
    MinisignPublicKey::Key publicKey {};
    // The id is random and not derived from the key, so it cannot be recomputed from the key
    // later.
    randombytes_buf (key.id.bytes.data(), key.id.bytes.size());
    crypto_sign_keypair (publicKey.data(), key.secret.data());
    // Moving wipes the local copy of the secret.
    return std::optional<MinisignSecretKey> (std::move (key));
}

// Tells whether a password will be needed, without deriving anything. It looks at the layout and
// tags only, so a well-formed file can still turn out damaged in load().
MinisignSecretKey::Inspected MinisignSecretKey::inspect (const std::string& fileText)
{
    Inspected result;
    auto bytes = decodeFile (fileText, result.problem);

    if (bytes)
    {
        result.wellFormed = true;
        result.encrypted = std::memcmp (bytes->data() + kdfAlgorithmAt, kdfScrypt, 2) == 0;
        sodium_memzero (bytes->data(), bytes->size());
    }

    return result;
}

// Fills in either the key or a problem with its reason. A key leaves this method only after its
// checksum and its public half have been compared.
MinisignSecretKey::Loaded MinisignSecretKey::load (const std::string& fileText, const std::string& password)
{
    Loaded result;

    if (! Sodium::ready())
    {
        result.problem = LoadProblem::malformed;
        result.reason = "libsodium could not be started";
        return result;
    }

    auto bytes = decodeFile (fileText, result.reason);

    if (! bytes)
    {
        result.problem = LoadProblem::malformed;
        return result;
    }

    auto* data = reinterpret_cast<std::uint8_t*> (bytes->data());
    const bool encrypted = std::memcmp (data + kdfAlgorithmAt, kdfScrypt, 2) == 0;

    if (encrypted)
    {
        // The cost is taken from the file, not from the current default, so a key written with
        // another cost still opens.
        const KdfCost cost { readLittleEndian (bytes->data() + opsLimitAt), readLittleEndian (bytes->data() + memLimitAt) };
        std::array<std::uint8_t, encryptedSize> stream {};

        if (! deriveStream (password, data + saltAt, cost, stream.data()))
        {
            sodium_memzero (bytes->data(), bytes->size());
            result.problem = LoadProblem::keyDerivationFailed;
            // Reported in whole MiB: a limit of 1073741824 bytes reads as 1024 MiB.
            result.reason = "deriving the key from the password failed (it asks for "
                            + juce::String (static_cast<juce::int64> (cost.memLimit / (1024 * 1024))) + " MiB of memory)";
            return result;
        }

        // XOR undoes itself, so the stream that encrypted the id, secret and checksum also
        // restores them, in place. From here on both kinds of file are handled alike.
        for (size_t i = 0; i < encryptedSize; ++i)
            data[keyIdAt + i] ^= stream[i];

        sodium_memzero (stream.data(), stream.size());
    }

    MinisignSecretKey key;
    std::memcpy (key.id.bytes.data(), data + keyIdAt, key.id.bytes.size());
    std::memcpy (key.secret.data(), data + secretAt, key.secret.size());

    // All comparisons with the stored checksum must come before the wipe below, since `data`
    // points into the same buffer.
    std::array<std::uint8_t, checksumSize> expected {}, zero {};
    checksumOf (key.id, key.secret.data(), expected.data());
    const bool checksumMatches = sodium_memcmp (expected.data(), data + checksumAt, checksumSize) == 0;
    // An all-zero checksum field is accepted further down, but only in a file without a password.
    const bool checksumZero = std::memcmp (zero.data(), data + checksumAt, checksumSize) == 0;
    sodium_memzero (bytes->data(), bytes->size());

    // The public half of the secret key must be the one its seed gives.
    MinisignPublicKey::Key derived {};
    std::array<std::uint8_t, secretSize> rederived {};
    // The first 32 bytes of an Ed25519 secret key in libsodium are the seed and the last 32 the
    // public key. Only the seed is read here, so a changed public half shows up as a difference.
    crypto_sign_seed_keypair (derived.data(), rederived.data(), key.secret.data());
    const bool selfConsistent = sodium_memcmp (rederived.data(), key.secret.data(), secretSize) == 0;
    sodium_memzero (rederived.data(), rederived.size());

    // Comes before the damage check because a wrong password yields random-looking bytes that
    // would fail both tests, and the user should hear about the password. A damaged encrypted part
    // is reported this way too.
    if (encrypted && ! checksumMatches)
    {
        result.problem = LoadProblem::wrongPassword;
        result.reason = "the password is wrong (the key it gives does not match the key's checksum)";
        return result;
    }

    // An encrypted key that gets here has a matching checksum, so only its public half can still
    // fail. An unencrypted one may fail on either count.
    if (! selfConsistent || ! (checksumMatches || (! encrypted && checksumZero)))
    {
        result.problem = LoadProblem::damaged;
        result.reason = "the key is damaged (it does not match its own checksum or public half)";
        return result;
    }

    result.key.emplace (std::move (key));
    return result;
}

// Writes the record for both kinds of file. The callers pass a stream exactly when `encrypted` is
// true, and it must hold 104 bytes derived from the same salt and cost that are stored here, or
// load() could not rebuild it.
std::string MinisignSecretKey::fileText (bool encrypted, const std::array<std::uint8_t, 32>& salt, KdfCost cost,
                                         const std::uint8_t* stream) const
{
    std::array<std::uint8_t, fileSize> bytes {};
    std::memcpy (bytes.data() + signatureAlgorithmAt, "Ed", 2);
    std::memcpy (bytes.data() + kdfAlgorithmAt, encrypted ? kdfScrypt : kdfNone, 2);
    std::memcpy (bytes.data() + checksumAlgorithmAt, "B2", 2);

    // Without a password the salt and both limits stay zero from the initialisation.
    if (encrypted)
    {
        std::memcpy (bytes.data() + saltAt, salt.data(), saltSize);
        writeLittleEndian (bytes.data() + opsLimitAt, cost.opsLimit);
        writeLittleEndian (bytes.data() + memLimitAt, cost.memLimit);
    }

    std::memcpy (bytes.data() + keyIdAt, id.bytes.data(), id.bytes.size());
    std::memcpy (bytes.data() + secretAt, secret.data(), secret.size());
    checksumOf (id, secret.data(), bytes.data() + checksumAt);

    // Last change to the record: the checksum above needs the plain id and secret, and is itself
    // encrypted here.
    if (stream != nullptr)
        for (size_t i = 0; i < encryptedSize; ++i)
            bytes[keyIdAt + i] ^= stream[i];

    auto text = std::string (MinisignText::untrustedPrefix)
                + (encrypted ? "minisign encrypted secret key" : "minisign secret key, not encrypted") + "\n"
                + MinisignText::encode (bytes.data(), bytes.size()) + "\n";
    sodium_memzero (bytes.data(), bytes.size());
    return text;
}

std::string MinisignSecretKey::toText() const
{
    return fileText (false, {}, {}, nullptr);
}

// Gives nothing when libsodium cannot start or scrypt fails, for example for lack of memory.
std::optional<std::string> MinisignSecretKey::toEncryptedText (const std::string& password, KdfCost cost) const
{
    if (! Sodium::ready())
        return std::nullopt;

    std::array<std::uint8_t, 32> salt {};
    // A fresh salt for each call gives a new stream even for the same password; one stream used
    // for two keys would reveal their XOR.
    randombytes_buf (salt.data(), salt.size());
    std::array<std::uint8_t, encryptedSize> stream {};

    if (! deriveStream (password, salt.data(), cost, stream.data()))
        return std::nullopt;

    auto text = fileText (true, salt, cost, stream.data());
    sodium_memzero (stream.data(), stream.size());
    return text;
}

MinisignPublicKey MinisignSecretKey::publicKey() const
{
    MinisignPublicKey::Key key {};
    // Copies bytes 32 to 63 of the secret, its stored public half, so nothing has to be computed.
    std::memcpy (key.data(), secret.data() + crypto_sign_SEEDBYTES, key.size());
    return { id, key };
}

MinisignPublicKey::Signature MinisignSecretKey::sign (const void* message, size_t size) const
{
    MinisignPublicKey::Signature signature {};

    // The length output is left null because an Ed25519 signature is always 64 bytes.
    if (Sodium::ready())
        crypto_sign_detached (signature.data(), nullptr, static_cast<const unsigned char*> (message), size, secret.data());

    return signature;
}

// Moving a std::array copies its bytes, so the source has to be wiped explicitly to leave one copy
// of the secret.
MinisignSecretKey::MinisignSecretKey (MinisignSecretKey&& other) noexcept
    : id (other.id), secret (other.secret)
{
    sodium_memzero (other.secret.data(), other.secret.size());
}

MinisignSecretKey& MinisignSecretKey::operator= (MinisignSecretKey&& other) noexcept
{
    // Without this test, assigning a key to itself would wipe its own secret.
    if (this != &other)
    {
        id = other.id;
        secret = other.secret;
        sodium_memzero (other.secret.data(), other.secret.size());
    }

    return *this;
}

// Also covers the early returns in load(), where a rejected key goes out of scope.
MinisignSecretKey::~MinisignSecretKey()
{
    sodium_memzero (secret.data(), secret.size());
}
