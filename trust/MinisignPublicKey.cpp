/*
 * Converts between the two-line text of a public key and its raw id and key bytes, and verifies
 * signatures with the result. Parsing checks the lines first, then the decoded length, then the
 * algorithm tag, and fills either the key or the problem.
 */
#include "trust/MinisignPublicKey.h"

#include "trust/MinisignText.h"
#include "trust/Sodium.h"

#include <sodium.h>

#include <cstring>

MinisignPublicKey::MinisignPublicKey (const MinisignKeyId& keyId, const Key& key) noexcept
    : id (keyId), publicKey (key)
{
}

MinisignPublicKey::Parsed MinisignPublicKey::parse (const std::string& fileText)
{
    Parsed result;
    const auto lines = MinisignText::linesOf (fileText);

    if (lines.empty())
    {
        result.problem = "the file is empty";
        return result;
    }

    if (lines[0].rfind (MinisignText::untrustedPrefix, 0) != 0)
    {
        result.problem = "its first line does not begin with \"untrusted comment: \"";
        return result;
    }

    if (lines.size() < 2)
    {
        result.problem = "it has no second line, the key";
        return result;
    }

    if (lines.size() > 2)
    {
        result.problem = "it has more than two lines";
        return result;
    }

    juce::String why;
    // 42 bytes: a 2-byte tag, the 8-byte id and the 32-byte key.
    const auto bytes = MinisignText::decodeField (lines[1], 2 + 8 + keySize, why);

    if (! bytes)
    {
        result.problem = "the key line is wrong: " + why;
        return result;
    }

    if (bytes->compare (0, 2, "Ed") != 0)
    {
        result.problem = "the key is not an Ed25519 key of minisign (it does not begin with \"Ed\")";
        return result;
    }

    MinisignKeyId keyId;
    Key key {};
    // The id sits at bytes 2 to 9 and the key at 10 to 41; the fixed length asked for above covers
    // both copies.
    std::memcpy (keyId.bytes.data(), bytes->data() + 2, keyId.bytes.size());
    std::memcpy (key.data(), bytes->data() + 2 + keyId.bytes.size(), key.size());
    result.key.emplace (keyId, key);
    return result;
}

std::string MinisignPublicKey::toText() const
{
    std::string bytes ("Ed");
    bytes.append (reinterpret_cast<const char*> (id.bytes.data()), id.bytes.size());
    bytes.append (reinterpret_cast<const char*> (publicKey.data()), publicKey.size());

    // The id in the comment is for people to read; parse() checks only the line's prefix and takes
    // the id from the encoded bytes.
    return std::string (MinisignText::untrustedPrefix) + "minisign public key " + id.toString().toStdString() + "\n"
           + MinisignText::encode (bytes.data(), bytes.size()) + "\n";
}

bool MinisignPublicKey::verifies (const void* message, size_t size, const Signature& signature) const
{
    // When libsodium cannot start, the answer is false, the same as for a signature that does not
    // match.
    return Sodium::ready()
           && crypto_sign_verify_detached (signature.data(), static_cast<const unsigned char*> (message), size,
                                           publicKey.data()) == 0;
}
