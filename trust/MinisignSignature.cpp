/*
 * Reads, writes, makes and verifies the four-line signature text. Parsing goes from the line count
 * through the two comment prefixes and the two base64 fields to the algorithm bytes, and the first
 * failure ends it with a phrase in the result. A parsed signature is well formed but not yet
 * verified; that takes a key and the file's prehash. Creating and verifying build the globally
 * signed bytes with the same helper, so both sides cover identical bytes.
 */
#include "trust/MinisignSignature.h"

#include "trust/MinisignSecretKey.h"
#include "trust/MinisignText.h"

#include <cstring>

namespace
{

// Algorithm at offset 0, key id at 2, signature at 10; the copies in parse rely on these offsets.
constexpr size_t signatureLineSize = 2 + 8 + MinisignPublicKey::signatureSize;   // 74

/// The bytes the global signature covers: the signature, then the trusted comment.
std::string globallySigned (const MinisignPublicKey::Signature& signature, const std::string& trustedComment)
{
    // The explicit length matters: a signature is binary and may hold zero bytes, which would end
    // a C string early.
    std::string bytes (reinterpret_cast<const char*> (signature.data()), signature.size());
    bytes += trustedComment;
    return bytes;
}

} // namespace

MinisignSignature::Parsed MinisignSignature::parse (const std::string& fileText)
{
    Parsed result;
    const auto lines = MinisignText::linesOf (fileText);

    // Empty lines at the end are already gone, so a final line end does not count as a fifth line;
    // an empty line between the others does.
    if (lines.size() != 4)
    {
        result.problem = lines.empty() ? juce::String ("the file is empty")
                                       : "it has " + juce::String (static_cast<int> (lines.size())) + " lines instead of 4";
        return result;
    }

    if (lines[0].rfind (MinisignText::untrustedPrefix, 0) != 0)
    {
        result.problem = "its first line does not begin with \"untrusted comment: \"";
        return result;
    }

    if (lines[2].rfind (MinisignText::trustedPrefix, 0) != 0)
    {
        result.problem = "its third line does not begin with \"trusted comment: \"";
        return result;
    }

    juce::String why;
    const auto signatureBytes = MinisignText::decodeField (lines[1], signatureLineSize, why);

    if (! signatureBytes)
    {
        result.problem = "the signature line is wrong: " + why;
        return result;
    }

    const auto globalBytes = MinisignText::decodeField (lines[3], MinisignPublicKey::signatureSize, why);

    if (! globalBytes)
    {
        result.problem = "the global signature line is wrong: " + why;
        return result;
    }

    MinisignSignature signature;

    // The decoded field is exactly 74 bytes here, so this comparison and the copies below stay
    // inside it. The case of the second letter alone tells the two kinds apart.
    if (signatureBytes->compare (0, 2, "ED") == 0)
        signature.kind = Algorithm::prehashed;
    else if (signatureBytes->compare (0, 2, "Ed") == 0)
        signature.kind = Algorithm::legacy;
    else
    {
        result.problem = "its algorithm is neither minisign's \"ED\" nor its legacy \"Ed\"";
        return result;
    }

    std::memcpy (signature.id.bytes.data(), signatureBytes->data() + 2, signature.id.bytes.size());
    std::memcpy (signature.signature.data(), signatureBytes->data() + 10, signature.signature.size());
    std::memcpy (signature.globalSignature.data(), globalBytes->data(), signature.globalSignature.size());
    // The prefixes were checked above, so cutting them off by length is in range; a comment may be
    // empty.
    signature.untrusted = lines[0].substr (std::strlen (MinisignText::untrustedPrefix));
    signature.trusted = lines[2].substr (std::strlen (MinisignText::trustedPrefix));
    result.signature.emplace (std::move (signature));
    return result;
}

MinisignSignature MinisignSignature::create (const MinisignSecretKey& key, const Blake2b512::Digest& prehash,
                                             const std::string& trustedComment, const std::string& untrustedComment)
{
    MinisignSignature result;
    result.kind = Algorithm::prehashed;
    result.id = key.keyId();
    result.signature = key.sign (prehash.data(), prehash.size());
    result.untrusted = untrustedComment;
    result.trusted = trustedComment;
    // The order matters: the global signature covers the signature just made, which binds the
    // trusted comment to it. The untrusted comment is covered by neither signature.
    const auto global = globallySigned (result.signature, trustedComment);
    result.globalSignature = key.sign (global.data(), global.size());
    return result;
}

// Writes the stored comments as they are, so a line break inside one would give a text that parse
// refuses or reads differently.
std::string MinisignSignature::toText() const
{
    std::string line (kind == Algorithm::prehashed ? "ED" : "Ed");
    line.append (reinterpret_cast<const char*> (id.bytes.data()), id.bytes.size());
    line.append (reinterpret_cast<const char*> (signature.data()), signature.size());

    return std::string (MinisignText::untrustedPrefix) + untrusted + "\n"
           + MinisignText::encode (line.data(), line.size()) + "\n"
           + MinisignText::trustedPrefix + trusted + "\n"
           + MinisignText::encode (globalSignature.data(), globalSignature.size()) + "\n";
}

MinisignSignature::Check MinisignSignature::verify (const MinisignPublicKey& key, const Blake2b512::Digest& prehash) const
{
    // The id picks the answer before any cryptography runs. A legacy signature with another key's
    // id is therefore reported as wrongKey, not legacyFormat.
    if (key.keyId() != id)
        return Check::wrongKey;

    if (kind == Algorithm::legacy)
        return Check::legacyFormat;

    if (! key.verifies (prehash.data(), prehash.size(), signature))
        return Check::badSignature;

    // Reached once the prehash signature has verified, so a failure from here on concerns the
    // trusted comment or the global signature.
    const auto global = globallySigned (signature, trusted);

    if (! key.verifies (global.data(), global.size(), globalSignature))
        return Check::badTrustedComment;

    return Check::valid;
}
