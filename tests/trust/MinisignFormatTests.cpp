// The minisign file formats as this program reads and writes them: digests, public keys,
// secret keys (with and without password) and signatures.

#include "trust/MinisignFixtures.h"

#include "trust/Blake2b512.h"
#include "trust/MinisignPublicKey.h"
#include "trust/MinisignSecretKey.h"
#include "trust/MinisignSignature.h"
#include "trust/MinisignText.h"

#include <gtest/gtest.h>

namespace
{

using minisignfixtures::withLine;

// Holds the format code to files minisign made, to its own round trips and to damaged input. Text
// starts as a fixture or a freshly generated key. withLine then swaps a whole line, while decoded
// and base64Of open a line so that single bytes can be changed and packed again. Parsing and
// loading hand back an optional value beside a problem, so the tests check that the value is there
// and print the problem if not. The tests share no state and can run in any order.
juce::String hexOf (const Blake2b512::Digest& digest)
{
    // Group size 0 leaves out the spaces JUCE would put between bytes, so 64 bytes become 128
    // unbroken digits, as in the expected strings.
    return juce::String::toHexString (digest.data(), static_cast<int> (digest.size()), 0);
}

/// Cheap scrypt limits for tests of the format (the product uses minisign's, some seconds each).
MinisignSecretKey::KdfCost cheapCost()
{
    // The second limit is 16 MiB. load takes no cost argument, so a key encrypted with these
    // limits has to carry them in its own text.
    return { 32768, 16 * 1024 * 1024 };
}

// Counterpart of decoded: packs altered bytes as well-formed base64, so that a case is refused for
// its length or content and not for its encoding.
std::string base64Of (const std::string& bytes)
{
    return MinisignText::encode (bytes.data(), bytes.size());
}

// Gives the raw bytes of a base64 line, or an empty string when the field does not decode to
// exactly `size` bytes. The problem text is dropped, so a caller that indexes into the result has
// to check its size first.
std::string decoded (const std::string& line, size_t size)
{
    juce::String problem;
    return MinisignText::decodeField (line, size, problem).value_or ("");
}

} // namespace

//==============================================================================
TEST (Blake2b512, KnownDigestsAndPiecesGiveTheWholeDigest)
{
    // Digests written out in full tie the class to standard BLAKE2b-512; comparing it only with
    // itself could not show that.
    EXPECT_EQ (hexOf (Blake2b512::of ("", 0)),
               "786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419d25e1031afee585313896444934eb04b903a685b1448b755d56f701afe9be2ce");
    EXPECT_EQ (hexOf (Blake2b512::of ("abc", 3)),
               "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d17d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");

    // The 43 characters go in as pieces of 5, 0 and 38 bytes. The empty piece in the middle must
    // leave the running state as it was.
    const std::string text = "a firmware image read in pieces of any size";
    Blake2b512 hasher;
    hasher.add (text.data(), 5);
    hasher.add (text.data() + 5, 0);
    hasher.add (text.data() + 5, text.size() - 5);
    const auto whole = hasher.finish();

    ASSERT_TRUE (whole.has_value());
    EXPECT_EQ (*whole, Blake2b512::of (text.data(), text.size()));
    EXPECT_FALSE (hasher.finish().has_value()) << "a finished hasher gives no second digest";
}

TEST (Blake2b512, OfFileHashesTheWholeFileAndSaysWhyNot)
{
    // The lone 'y' far into the file makes the digest depend on the right bytes being read in the
    // right order. 200000 is no multiple of BLAKE2b's 128-byte block (1562 blocks and 64 bytes),
    // so a partly filled last block is covered too.
    const auto file = juce::File::createTempFile ("blake");
    std::string bytes (200000, 'x');
    bytes[123456] = 'y';
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

    juce::String problem;
    const auto digest = Blake2b512::ofFile (file, &problem);
    ASSERT_TRUE (digest.has_value()) << problem;
    EXPECT_EQ (*digest, Blake2b512::of (bytes.data(), bytes.size()));
    // Deleted before the next check on purpose: the same path then stands for the missing file.
    file.deleteFile();

    EXPECT_FALSE (Blake2b512::ofFile (file, &problem).has_value());
    EXPECT_EQ (problem, "it does not exist");
    // The temp directory is a path that exists but is no file. Its exact message also shows that
    // the text of the failure before was replaced.
    EXPECT_FALSE (Blake2b512::ofFile (juce::File::getSpecialLocation (juce::File::tempDirectory), &problem).has_value());
    EXPECT_EQ (problem, "it is a folder");
}

//==============================================================================
TEST (MinisignPublicKey, ReadsMinisignsKeyWithItsKeyIdAndWritesItBack)
{
    // The id has to come from the key bytes: the fixture's comment shows 15 digits and keyId has
    // 16, so copying it from the comment would not pass.
    const auto parsed = MinisignPublicKey::parse (minisignfixtures::publicKey);
    ASSERT_TRUE (parsed.key.has_value()) << parsed.problem;
    EXPECT_EQ (parsed.key->keyId().toString(), minisignfixtures::keyId);

    // Written back: the same key line; the comment names the id with all 16 digits.
    const auto text = parsed.key->toText();
    EXPECT_EQ (MinisignText::linesOf (text)[1], MinisignText::linesOf (minisignfixtures::publicKey)[1]);
    EXPECT_EQ (MinisignText::linesOf (text)[0], std::string ("untrusted comment: minisign public key ") + minisignfixtures::keyId);

    // Windows line ends and an empty line at the end are the same file.
    auto crlf = juce::String (minisignfixtures::publicKey).replace ("\n", "\r\n").toStdString() + "\r\n";
    const auto fromCrlf = MinisignPublicKey::parse (crlf);
    ASSERT_TRUE (fromCrlf.key.has_value()) << fromCrlf.problem;
    EXPECT_EQ (fromCrlf.key->key(), parsed.key->key());
}

namespace
{

// One row of the table: a whole file text and a fragment that the reported problem must contain.
// Matching a fragment leaves the rest of the wording free to change.
struct MalformedKeyCase
{
    const char* name;
    std::string text;
    const char* problemContains;
};

// Built from the good fixture key, so that the byte-level rows differ from a valid file only where
// intended.
std::vector<MalformedKeyCase> malformedKeyCases()
{
    const auto keyLine = MinisignText::linesOf (minisignfixtures::publicKey)[1];
    // A public key line holds 42 bytes: 2 for the algorithm, 8 for the key id and 32 for the key.
    const auto bytes = decoded (keyLine, 42);

    // 42 bytes fill exactly 56 base64 characters without padding, so even one "=" more is an
    // error. The "EX" row swaps the two algorithm bytes and keeps the length at 42, so that only
    // the algorithm check can refuse it. The secret key has an acceptable comment line and fails
    // on its length.
    return {
        { "empty", "", "empty" },
        { "no comment prefix", withLine (minisignfixtures::publicKey, 0, "comment: minisign public key"), "untrusted comment" },
        { "key line missing", "untrusted comment: minisign public key\n", "no second line" },
        { "bad base64", withLine (minisignfixtures::publicKey, 1, "RWT9ueJDw8UuCO7aZrU1JTchCppMZ0VhuNbKBivFb/WUc+oMrQ+jYGq!"), "base64" },
        { "bad padding", withLine (minisignfixtures::publicKey, 1, keyLine + "="), "base64" },
        { "one byte short", withLine (minisignfixtures::publicKey, 1, base64Of (bytes.substr (0, 41))), "41 bytes instead of 42" },
        { "one byte long", withLine (minisignfixtures::publicKey, 1, base64Of (bytes + "x")), "43 bytes instead of 42" },
        { "not Ed25519", withLine (minisignfixtures::publicKey, 1, base64Of ("EX" + bytes.substr (2))), "Ed25519" },
        { "a third line", minisignfixtures::publicKey + "RWT9\n", "more than two lines" },
        { "a secret key", minisignfixtures::secretKeyWithoutPassword, "bytes instead of 42" },
    };
}

} // namespace

TEST (MinisignPublicKey, RefusesEveryMalformedFileWithItsReason)
{
    for (auto& test : malformedKeyCases())
    {
        // Names the row in a failure message. The checks are EXPECT, so one failing row does not
        // hide the rows after it.
        SCOPED_TRACE (test.name);
        const auto parsed = MinisignPublicKey::parse (test.text);
        EXPECT_FALSE (parsed.key.has_value());
        EXPECT_TRUE (parsed.problem.contains (test.problemContains)) << parsed.problem;
    }
}

//==============================================================================
TEST (MinisignSecretKey, ReadsMinisignsKeyWithoutPasswordAndItsZeroChecksum)
{
    // The password is empty because this key has none. load must accept the zero checksum here,
    // although a changed checksum counts as damage in the test further down.
    const auto loaded = MinisignSecretKey::load (minisignfixtures::secretKeyWithoutPassword, {});
    ASSERT_TRUE (loaded.key.has_value()) << loaded.reason;
    EXPECT_EQ (loaded.key->keyId().toString(), minisignfixtures::keyId);
    EXPECT_EQ (loaded.key->publicKey().key(), MinisignPublicKey::parse (minisignfixtures::publicKey).key->key());

    // inspect takes no password, so it can tell whether one is needed before load is called.
    const auto inspected = MinisignSecretKey::inspect (minisignfixtures::secretKeyWithoutPassword);
    EXPECT_TRUE (inspected.wellFormed);
    EXPECT_FALSE (inspected.encrypted);
}

TEST (MinisignSecretKey, RoundTripsWithAndWithoutPassword)
{
    auto key = MinisignSecretKey::generate();
    ASSERT_TRUE (key.has_value());
    const auto message = std::string ("the prehash of an image");
    const auto signature = key->sign (message.data(), message.size());
    EXPECT_TRUE (key->publicKey().verifies (message.data(), message.size(), signature));

    // A password given for a key that needs none must not make loading fail.
    const auto plain = MinisignSecretKey::load (key->toText(), "ignored");
    ASSERT_TRUE (plain.key.has_value()) << plain.reason;
    EXPECT_EQ (plain.key->keyId(), key->keyId());
    EXPECT_EQ (plain.key->sign (message.data(), message.size()), signature) << "Ed25519 signs deterministically";

    const auto encryptedText = key->toEncryptedText ("correct horse", cheapCost());
    ASSERT_TRUE (encryptedText.has_value());
    EXPECT_TRUE (MinisignSecretKey::inspect (*encryptedText).encrypted);
    // Four base64 characters hold three bytes, so characters 100 to 139 are bytes 75 to 104, which
    // lie inside the secret key. The encrypted file has the same layout, so a key left in the
    // clear would show up as the same 40 characters.
    EXPECT_EQ (encryptedText->find (MinisignText::linesOf (key->toText())[1].substr (100, 40)), std::string::npos)
        << "the encrypted file holds none of the key in the clear";

    const auto decrypted = MinisignSecretKey::load (*encryptedText, "correct horse");
    ASSERT_TRUE (decrypted.key.has_value()) << decrypted.reason;
    EXPECT_EQ (decrypted.key->sign (message.data(), message.size()), signature);

    // One letter off. The result has its own problem value, apart from the `damaged` that the next
    // test expects for keys without password.
    const auto wrong = MinisignSecretKey::load (*encryptedText, "correct horsf");
    EXPECT_FALSE (wrong.key.has_value());
    EXPECT_EQ (wrong.problem, MinisignSecretKey::LoadProblem::wrongPassword);
    EXPECT_TRUE (wrong.reason.contains ("password is wrong")) << wrong.reason;
}

TEST (MinisignSecretKey, RefusesDamagedAndMalformedFiles)
{
    auto key = MinisignSecretKey::generate();
    ASSERT_TRUE (key.has_value());
    const auto text = key->toText();
    // The offsets used below follow from the layout of the 158 bytes: the seed is at 62 to 93, the
    // public half at 94 to 125 and the checksum at 126 to 157.
    const auto bytes = decoded (MinisignText::linesOf (text)[1], 158);
    ASSERT_EQ (bytes.size(), 158u);

    struct Case { const char* name; std::string text; MinisignSecretKey::LoadProblem problem; const char* reasonContains; };

    // Works on a copy, so each row starts from good bytes. XOR with 1 changes the byte whatever
    // its value, which a fixed replacement would not do for a random key.
    auto flipped = [&bytes] (size_t at) { auto b = bytes; b[at] = static_cast<char> (b[at] ^ 1); return b; };

    // Changed key or checksum bytes count as damaged; a file that cannot be understood counts as
    // malformed. "Ar" replaces bytes 2 and 3 and "B3" bytes 4 and 5, so the length stays 158 and
    // the marker alone is at fault.
    const Case cases[] = {
        { "a seed byte changed", withLine (text, 1, base64Of (flipped (70))), MinisignSecretKey::LoadProblem::damaged, "damaged" },
        { "a public half byte changed", withLine (text, 1, base64Of (flipped (100))), MinisignSecretKey::LoadProblem::damaged, "damaged" },
        { "the checksum changed", withLine (text, 1, base64Of (flipped (140))), MinisignSecretKey::LoadProblem::damaged, "damaged" },
        { "unknown key derivation", withLine (text, 1, base64Of (bytes.substr (0, 2) + "Ar" + bytes.substr (4))), MinisignSecretKey::LoadProblem::malformed, "protected" },
        { "unknown checksum", withLine (text, 1, base64Of (bytes.substr (0, 4) + "B3" + bytes.substr (6))), MinisignSecretKey::LoadProblem::malformed, "checksum" },
        { "a public key", minisignfixtures::publicKey, MinisignSecretKey::LoadProblem::malformed, "42 bytes instead of 158" },
        { "bad base64", withLine (text, 1, "RWQAAEIy%"), MinisignSecretKey::LoadProblem::malformed, "base64" },
        { "no key line", "untrusted comment: x\n", MinisignSecretKey::LoadProblem::malformed, "no second line" },
    };

    for (auto& test : cases)
    {
        SCOPED_TRACE (test.name);
        const auto loaded = MinisignSecretKey::load (test.text, {});
        EXPECT_FALSE (loaded.key.has_value());
        EXPECT_EQ (loaded.problem, test.problem);
        EXPECT_TRUE (loaded.reason.contains (test.reasonContains)) << loaded.reason;
    }
}

//==============================================================================
TEST (MinisignSignature, VerifiesMinisignsSignatureAndRecognisesTheLegacyForm)
{
    const auto key = *MinisignPublicKey::parse (minisignfixtures::publicKey).key;
    const auto prehash = Blake2b512::of (minisignfixtures::signedContent.data(), minisignfixtures::signedContent.size());

    const auto parsed = MinisignSignature::parse (minisignfixtures::prehashedSignature);
    ASSERT_TRUE (parsed.signature.has_value()) << parsed.problem;
    EXPECT_EQ (parsed.signature->algorithm(), MinisignSignature::Algorithm::prehashed);
    EXPECT_EQ (parsed.signature->keyId().toString(), minisignfixtures::keyId);
    EXPECT_EQ (parsed.signature->trustedComment(), "signed by minisign 0.11");
    EXPECT_EQ (parsed.signature->verify (key, prehash), MinisignSignature::Check::valid);

    // One letter differs, so the digest does too. The key still matches, and the result must
    // therefore be badSignature and not wrongKey.
    const auto other = Blake2b512::of ("hellO", 5);
    EXPECT_EQ (parsed.signature->verify (key, other), MinisignSignature::Check::badSignature);

    const auto legacy = MinisignSignature::parse (minisignfixtures::legacySignature);
    ASSERT_TRUE (legacy.signature.has_value()) << legacy.problem;
    EXPECT_EQ (legacy.signature->algorithm(), MinisignSignature::Algorithm::legacy);
    // Key and content are right, yet the answer is legacyFormat: the legacy form signs the content
    // itself, while verify is given only its digest.
    EXPECT_EQ (legacy.signature->verify (key, prehash), MinisignSignature::Check::legacyFormat);
}

TEST (MinisignSignature, WritesWhatItReadsAndSignsTheTrustedComment)
{
    const auto secret = MinisignSecretKey::load (minisignfixtures::secretKeyWithoutPassword, {});
    ASSERT_TRUE (secret.key.has_value());
    const auto prehash = Blake2b512::of (minisignfixtures::signedContent.data(), minisignfixtures::signedContent.size());

    // Ed25519 is deterministic: the same key, prehash and comment give minisign's own file.
    const auto made = MinisignSignature::create (*secret.key, prehash, "signed by minisign 0.11", "signature from minisign secret key");
    // Comparing the whole text covers both comment lines, both signatures and the line ends at
    // once.
    EXPECT_EQ (made.toText(), minisignfixtures::prehashedSignature);

    const auto changedComment = withLine (made.toText(), 2, "trusted comment: signed by someone else");
    const auto parsed = MinisignSignature::parse (changedComment);
    ASSERT_TRUE (parsed.signature.has_value());
    EXPECT_EQ (parsed.signature->verify (secret.key->publicKey(), prehash), MinisignSignature::Check::badTrustedComment);

    // An unrelated key gives wrongKey, which keeps "signed by someone else" apart from "the image
    // was changed".
    const auto otherKey = MinisignSecretKey::generate();
    EXPECT_EQ (made.verify (otherKey->publicKey(), prehash), MinisignSignature::Check::wrongKey);
}
