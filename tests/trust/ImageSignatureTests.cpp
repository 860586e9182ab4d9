// The signature check of an image, the policy that decides on it and the trusted keys.

#include "trust/MinisignFixtures.h"

#include "trust/ImageSignature.h"
#include "trust/MinisignSecretKey.h"
#include "trust/MinisignSignature.h"
#include "trust/MinisignText.h"
#include "trust/SignaturePolicy.h"
#include "trust/TrustedKeys.h"
#include "update/ImageFiles.h"

#include "SampleImage.h"

#include <gtest/gtest.h>

namespace
{

using minisignfixtures::withLine;

using Status = SignatureCheck::Status;
using Problem = SignatureCheck::Problem;

// A std::string also holds zero bytes, so the image keeps its full length.
std::string bytesOf (const std::vector<std::uint8_t>& bytes)
{
    return std::string (bytes.begin(), bytes.end());
}

// Signing and checking both work on this digest of the whole image, not on the image itself, so
// each case has to hash its own altered bytes.
Blake2b512::Digest prehashOf (const std::string& bytes)
{
    return Blake2b512::of (bytes.data(), bytes.size());
}

// ImageSignature::check takes the result of a read instead of a path, so the table can describe
// signature files without writing any.
SmallFile signatureFile (const std::string& text)
{
    SmallFile file;
    file.state = SmallFile::State::read;
    file.bytes = text;
    return file;
}

// The index must name an existing line, because erasing at the end of a vector is undefined. Lines
// are joined again with a plain "\n" after each.
std::string withoutLine (const std::string& text, size_t index)
{
    auto lines = MinisignText::linesOf (text);
    lines.erase (lines.begin() + static_cast<std::ptrdiff_t> (index));
    std::string result;

    for (auto& l : lines)
        result += l + "\n";

    return result;
}

/// The folder itself.
juce::File folderOf (const testsupport::TempFolder& folder)
{
    // Takes the parent of a name inside the folder; the file "x" is never created.
    return folder.file ("x").getParentDirectory();
}

// A failed decode gives an empty string and drops the problem text. cases() relies on success,
// since it overwrites byte 1 of the result.
std::string decodedLine (const std::string& text, size_t index, size_t size)
{
    juce::String problem;
    return MinisignText::decodeField (MinisignText::linesOf (text)[index], size, problem).value_or ("");
}

// One row of the table: what is checked, then the expected outcome. The keys are not part of the
// row, because the test builds the trusted set from signerTrusted.
struct SignatureCase
{
    const char* name;
    std::string image;        ///< the bytes checked
    SmallFile signature;      ///< IMAGE.minisig as read
    bool signerTrusted;       ///< the signer's key is among the trusted keys (else another key is)
    Status status;
    Problem problem;
};

// Makes one signed image for each test and derives the altered rows from it. The keys are
// generated anew each time, so expectations must ask the signer for its key id and cannot hold a
// fixed one.
class ImageSignatureTable : public testing::Test
{
protected:
    void SetUp() override
    {
        hidsim::SampleImage sample;
        // Gives 1620 bytes of payload, so the row that changes the byte at payloadOffset + 600
        // stays inside it.
        sample.payloadSize = 3 * 540;
        image = bytesOf (sample.build());
        payloadOffset = sample.payloadOffset();

        signer.emplace (std::move (*MinisignSecretKey::generate()));
        stranger.emplace (std::move (*MinisignSecretKey::generate()));
        // Must come after the image and the signer are ready, since it signs the digest of the
        // finished image. The comment given here is what a valid check has to return as the
        // signer.
        signature = MinisignSignature::create (*signer, prehashOf (image), "timestamp:1797379868\tfile:image.bin\thashed").toText();
    }

    // Flipping the lowest bit changes the byte whatever its value was and keeps the length. The
    // offset must be less than the image's size.
    std::string changedAt (size_t offset) const
    {
        auto changed = image;
        changed[offset] = static_cast<char> (changed[offset] ^ 0x01);
        return changed;
    }

    // The rows depart from the valid first one in a single respect, except for the image that is
    // both tampered with and signed by an unknown key. That row fixes the order of the answers: a
    // key that is not trusted is reported before a bad signature.
    std::vector<SignatureCase> cases() const
    {
        const auto signatureBytes = decodedLine (signature, 1, 74);
        const auto otherFile = std::string ("another image entirely");
        const auto ofOtherFile = MinisignSignature::create (*signer, prehashOf (otherFile), "timestamp:1797379868\tfile:image.bin\thashed").toText();
        auto legacyBytes = signatureBytes;
        legacyBytes[1] = 'd';   // "Ed": minisign's legacy form, with the same key id
        // Stands for a file that exists but could not be read, which must end as invalid and not
        // as unsigned.
        SmallFile unreadable;
        unreadable.state = SmallFile::State::unreadable;
        unreadable.problem = "Permission denied";

        return {
            { "valid", image, signatureFile (signature), true, Status::valid, Problem::none },
            { "valid with CRLF line ends", image, signatureFile (juce::String (signature).replace ("\n", "\r\n").toStdString()), true, Status::valid, Problem::none },
            { "a header byte changed", changedAt (20), signatureFile (signature), true, Status::invalid, Problem::badSignature },
            { "the magic changed", changedAt (0), signatureFile (signature), true, Status::invalid, Problem::badSignature },
            { "a payload byte changed", changedAt (payloadOffset + 600), signatureFile (signature), true, Status::invalid, Problem::badSignature },
            { "the last byte changed", changedAt (image.size() - 1), signatureFile (signature), true, Status::invalid, Problem::badSignature },
            { "one byte appended", image + '\0', signatureFile (signature), true, Status::invalid, Problem::badSignature },
            { "the signature of another file", image, signatureFile (ofOtherFile), true, Status::invalid, Problem::badSignature },
            { "key not trusted", image, signatureFile (signature), false, Status::untrusted, Problem::untrustedKey },
            { "tampered and key not trusted", changedAt (payloadOffset), signatureFile (signature), false, Status::untrusted, Problem::untrustedKey },
            { "trusted comment changed", image, signatureFile (withLine (signature, 2, "trusted comment: timestamp:1797379868\tfile:other.bin\thashed")), true, Status::invalid, Problem::badTrustedComment },
            { "global signature of another comment", image, signatureFile (withLine (signature, 3, MinisignText::linesOf (ofOtherFile)[3])), true, Status::invalid, Problem::badTrustedComment },
            { "legacy signature", image, signatureFile (withLine (signature, 1, MinisignText::encode (legacyBytes.data(), legacyBytes.size()))), true, Status::invalid, Problem::legacyFormat },
            { "unknown algorithm", image, signatureFile (withLine (signature, 1, MinisignText::encode (("EX" + signatureBytes.substr (2)).data(), 74))), true, Status::invalid, Problem::malformedSignature },
            { "bad base64 in the signature", image, signatureFile (withLine (signature, 1, "RUT9ueJDw8Uu*" + MinisignText::linesOf (signature)[1].substr (13))), true, Status::invalid, Problem::malformedSignature },
            { "bad base64 in the global signature", image, signatureFile (withLine (signature, 3, MinisignText::linesOf (signature)[3].substr (1))), true, Status::invalid, Problem::malformedSignature },
            { "signature one byte short", image, signatureFile (withLine (signature, 1, MinisignText::encode (signatureBytes.data(), 73))), true, Status::invalid, Problem::malformedSignature },
            { "signature one byte long", image, signatureFile (withLine (signature, 1, MinisignText::encode ((signatureBytes + "x").data(), 75))), true, Status::invalid, Problem::malformedSignature },
            { "global signature missing", image, signatureFile (withoutLine (signature, 3)), true, Status::invalid, Problem::malformedSignature },
            { "trusted comment line missing", image, signatureFile (withoutLine (signature, 2)), true, Status::invalid, Problem::malformedSignature },
            { "trusted comment without its prefix", image, signatureFile (withLine (signature, 2, "timestamp:1797379868")), true, Status::invalid, Problem::malformedSignature },
            { "untrusted comment without its prefix", image, signatureFile (withLine (signature, 0, "signature")), true, Status::invalid, Problem::malformedSignature },
            { "a fifth line", image, signatureFile (signature + "more\n"), true, Status::invalid, Problem::malformedSignature },
            { "empty signature file", image, signatureFile (""), true, Status::invalid, Problem::malformedSignature },
            { "a public key in place of the signature", image, signatureFile (minisignfixtures::publicKey), true, Status::invalid, Problem::malformedSignature },
            { "signature file unreadable", image, unreadable, true, Status::invalid, Problem::unreadableSignature },
            { "unsigned", image, SmallFile {}, true, Status::none, Problem::notSigned },
        };
    }

    std::string image;
    size_t payloadOffset = 0;
    // Optional because the fixture is constructed before SetUp makes the keys. The stranger never
    // signs anything; it is the other key in the trusted set.
    std::optional<MinisignSecretKey> signer, stranger;
    std::string signature;
};

} // namespace

TEST_F (ImageSignatureTable, EveryCaseEndsWithItsStatusAndReason)
{
    for (auto& test : cases())
    {
        SCOPED_TRACE (test.name);
        // The set always holds the stranger's key, so an untrusted signer is looked up among real
        // keys and not in an empty set. The path given with the signer's key is only recorded for
        // the result, and no vendor.pub is written.
        TrustedKeys keys;
        keys.add (stranger->publicKey());

        if (test.signerTrusted)
            keys.add (signer->publicKey(), juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vendor.pub"));

        const auto check = ImageSignature::check (prehashOf (test.image), test.signature, keys);

        EXPECT_EQ (check.status, test.status) << SignatureCheck::nameOf (check.status) << " " << SignatureCheck::reasonOf (check.problem);
        EXPECT_EQ (check.problem, test.problem) << SignatureCheck::reasonOf (check.problem) << " " << check.detail;
        EXPECT_EQ (check.isValid(), test.status == Status::valid);

        if (test.status == Status::valid)
        {
            // The signer is the trusted comment without its "trusted comment: " prefix, tab
            // characters included.
            EXPECT_EQ (check.signer, "timestamp:1797379868\tfile:image.bin\thashed");
            EXPECT_TRUE (check.keyFile.endsWith ("vendor.pub")) << check.keyFile;
        }
        else
        {
            EXPECT_EQ (check.signer, "") << "an unverified comment names nobody";
        }

        // In these cases the signature line itself could be decoded, so the key id it names is
        // known even if no trusted key has that id or the format is refused.
        if (test.problem == Problem::badSignature || test.problem == Problem::untrustedKey || test.problem == Problem::legacyFormat
            || test.status == Status::valid)
        {
            EXPECT_EQ (check.keyId, signer->keyId().toString());
        }

        // Only the presence of a detail is checked here, not its wording.
        if (test.problem == Problem::malformedSignature || test.problem == Problem::unreadableSignature)
        {
            EXPECT_TRUE (check.detail.isNotEmpty());
        }
    }
}

TEST_F (ImageSignatureTable, AKeyThatOnlyClaimsTheSignersIdDoesNotVerify)
{
    // Another key given the signer's id: found by the id, refused by the signature.
    const MinisignPublicKey impostor (signer->keyId(), stranger->publicKey().key());
    // At first the set holds nothing but the impostor, so the lookup by id succeeds and only the
    // verification can refuse.
    TrustedKeys keys;
    keys.add (impostor);

    const auto check = ImageSignature::check (prehashOf (image), signatureFile (signature), keys);
    EXPECT_EQ (check.status, Status::invalid);
    EXPECT_EQ (check.problem, Problem::badSignature);

    // Beside the real key, the real key decides.
    keys.add (signer->publicKey());
    // Two keys now share one id and the impostor was added first, so a check that tried only the
    // first match would fail here.
    EXPECT_EQ (ImageSignature::check (prehashOf (image), signatureFile (signature), keys).status, Status::valid);
}

TEST (ImageSignature, TheSignatureFileIsBesideTheImageAndMinisignsFileVerifies)
{
    testsupport::TempFolder folder;
    // The text has no line end: the fixture's signature was made over exactly these five bytes.
    const juce::File image (folder.write ("hello.bin", { 'h', 'e', 'l', 'l', 'o' }));
    EXPECT_EQ (ImageSignature::signatureFileOf (image).getFullPathName(), image.getFullPathName() + ".minisig");

    // Read before the signature is written, to tell a file that is not there from one that cannot
    // be read.
    EXPECT_EQ (ImageSignature::readSignatureFileOf (image).state, SmallFile::State::absent);

    ImageSignature::signatureFileOf (image).replaceWithText (minisignfixtures::prehashedSignature);
    const auto read = ImageSignature::readSignatureFileOf (image);
    ASSERT_EQ (read.state, SmallFile::State::read);

    TrustedKeys keys;
    keys.add (*MinisignPublicKey::parse (minisignfixtures::publicKey).key);
    // The digest is computed from the file on disk here, unlike in the table, where it comes from
    // bytes in memory.
    const auto check = ImageSignature::check (*Blake2b512::ofFile (image), read, keys);
    EXPECT_EQ (check.status, Status::valid) << SignatureCheck::reasonOf (check.problem);
    EXPECT_EQ (check.signer, "signed by minisign 0.11");
    EXPECT_EQ (check.keyId, minisignfixtures::keyId);

    // A folder where the signature should be cannot be read: not "unsigned".
    ImageSignature::signatureFileOf (image).deleteFile();
    // The file had to be deleted first, because a folder cannot be created under a name that is
    // taken.
    ImageSignature::signatureFileOf (image).createDirectory();
    const auto folderInstead = ImageSignature::readSignatureFileOf (image);
    EXPECT_EQ (folderInstead.state, SmallFile::State::unreadable);
    EXPECT_EQ (ImageSignature::check (*Blake2b512::ofFile (image), folderInstead, keys).problem, Problem::unreadableSignature);
}

TEST (SignatureCheck, NamesOfTheStatusesAndTheLegacyReason)
{
    // STREQ compares the characters; these functions return C strings, and a plain comparison
    // would look at the pointers.
    EXPECT_STREQ (SignatureCheck::nameOf (Status::valid), "valid");
    EXPECT_STREQ (SignatureCheck::nameOf (Status::none), "none");
    EXPECT_STREQ (SignatureCheck::nameOf (Status::untrusted), "untrusted");
    EXPECT_STREQ (SignatureCheck::nameOf (Status::invalid), "invalid");
    EXPECT_STREQ (SignatureCheck::reasonOf (Problem::legacyFormat), "legacy signature, re-sign with minisign -S");
}

//==============================================================================
TEST (SignaturePolicy, DecidesEveryStatusWithAndWithoutTheRequirement)
{
    using Decision = SignaturePolicy::Decision;

    struct Case { Status status; bool required; Decision decision; };

    // The requirement makes a difference only for an unsigned image. An untrusted key or an
    // invalid signature is refused with and without it, and a valid one is allowed either way.
    const Case cases[] = {
        { Status::valid, false, Decision::allowed },           { Status::valid, true, Decision::allowed },
        { Status::none, false, Decision::allowed },            { Status::none, true, Decision::notSigned },
        { Status::untrusted, false, Decision::untrustedKey },  { Status::untrusted, true, Decision::untrustedKey },
        { Status::invalid, false, Decision::invalidSignature }, { Status::invalid, true, Decision::invalidSignature },
    };

    for (auto& test : cases)
    {
        SCOPED_TRACE (std::string (SignatureCheck::nameOf (test.status)) + (test.required ? " required" : " not required"));
        SignatureCheck check;
        check.status = test.status;
        EXPECT_EQ (SignaturePolicy::decide (check, test.required), test.decision);
        // The same answer has to come from a policy object. A default policy requires nothing, so
        // the requirement here comes from the case alone.
        EXPECT_EQ (SignaturePolicy().withRequirement (test.required).decide (check), test.decision);
    }
}

TEST (SignaturePolicy, ParsesThePolicyFileAndFailsSafe)
{
    struct Case { const char* name; std::string text; bool required; size_t problems; };

    // A line counts as the setting only if it is exactly "require-signature" once the spaces
    // around it are removed; blank lines and lines that start with "#" are skipped. Any other line
    // is reported and also turns the requirement on, so a typing error cannot silently leave it
    // off. A "#" after the setting starts no comment, which makes the whole line unknown.
    const Case cases[] = {
        { "empty", "", false, 0 },
        { "comments and blank lines", "# signatures are optional here\n\n   \n#require-signature\n", false, 0 },
        { "required", "require-signature\n", true, 0 },
        { "required without a line end", "require-signature", true, 0 },
        { "required with spaces, CRLF and a comment", "# site policy\r\n  require-signature  \r\n", true, 0 },
        { "required after a byte order mark", "\xef\xbb\xbfrequire-signature\r\n", true, 0 },
        { "required twice", "require-signature\nrequire-signature\n", true, 0 },
        { "a misspelt setting", "require-signatures\n", true, 1 },
        { "another case", "Require-Signature\n", true, 1 },
        { "a comment after the setting", "require-signature # always\n", true, 1 },
        { "an unknown setting only", "allow-unsigned\n", true, 1 },
        { "two unknown lines", "a\nrequire-signature\nb\n", true, 2 },
    };

    // parse gets the text directly and only names this path in its problems, so the file does not
    // have to exist.
    const auto source = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("policy");

    for (auto& test : cases)
    {
        SCOPED_TRACE (test.name);
        const auto policy = SignaturePolicy::parse (test.text, source);
        EXPECT_EQ (policy.requiresSignature(), test.required);
        // Has to hold before problems are looked at one by one; "two unknown lines" expects one
        // entry for each line, not one for the file.
        ASSERT_EQ (policy.problems().size(), test.problems);

        for (auto& problem : policy.problems())
        {
            EXPECT_EQ (problem.file, source);
            EXPECT_TRUE (problem.reason.contains ("is not a known setting")) << problem.reason;
        }
    }

    const auto misspelt = SignaturePolicy::parse ("# x\nrequire-signatures\n", source);
    EXPECT_EQ (misspelt.problems()[0].reason, "line 2 is not a known setting: \"require-signatures\"");
}

TEST (SignaturePolicy, AnAbsentFileRequiresNothingAnUnreadableOneRequiresSignatures)
{
    testsupport::TempFolder folder;

    const auto absent = SignaturePolicy::readFile (folder.file ("policy"));
    EXPECT_FALSE (absent.requiresSignature());
    EXPECT_TRUE (absent.problems().empty());

    // A folder under the policy's name exists but cannot be read as a file. This needs no change
    // of permissions, which would have no effect for a privileged user.
    folder.file ("policy").createDirectory();
    const auto unreadable = SignaturePolicy::readFile (folder.file ("policy"));
    EXPECT_TRUE (unreadable.requiresSignature());
    ASSERT_EQ (unreadable.problems().size(), 1u);
    EXPECT_TRUE (unreadable.problems()[0].reason.contains ("cannot be read")) << unreadable.problems()[0].reason;

    // The folder has to go before a file can be written under the same name.
    folder.file ("policy").deleteRecursively();
    folder.file ("policy").replaceWithText ("require-signature\n");
    const auto required = SignaturePolicy::readFile (folder.file ("policy"));
    EXPECT_TRUE (required.requiresSignature());

    // The console's flag adds the requirement; it never takes the system's away.
    EXPECT_TRUE (required.withRequirement (false).requiresSignature());
    EXPECT_TRUE (absent.withRequirement (true).requiresSignature());
    EXPECT_FALSE (absent.withRequirement (false).requiresSignature());
}

//==============================================================================
TEST (TrustedKeys, ReadsEveryPubFileAndReportsTheOnesItCannotUse)
{
    // Two folders stand for two places where keys are kept. They are filled with usable keys and
    // with things that have to be skipped or reported.
    testsupport::TempFolder system, user;
    const auto vendor = MinisignSecretKey::generate();
    const auto second = MinisignSecretKey::generate();

    system.file ("vendor.pub").replaceWithText (vendor->publicKey().toText());
    // Neither loaded nor reported, because its name does not end in .pub.
    system.file ("notes.txt").replaceWithText ("not a key, not read");
    system.file ("garbage.pub").replaceWithText ("this is no key\n");
    system.file ("folder.pub").createDirectory();
    user.file ("mine.pub").replaceWithText (minisignfixtures::publicKey);
    // A secret key under a .pub name is still refused, because the content decides and not the
    // name.
    user.file ("secret.pub").replaceWithText (minisignfixtures::secretKeyWithoutPassword);
    system.file ("elsewhere").createDirectory();
    // Lies in a subfolder of the first folder and is passed by its own path. It must turn up
    // exactly once in the result.
    const auto extra = system.file ("elsewhere").getChildFile ("second.pub");
    extra.replaceWithText (second->publicKey().toText());
    // Never created. Its name does not end in .pub either, yet it is reported, since a file passed
    // by path is not filtered by its name.
    const auto missing = system.file ("missing.pub.given");

    // The third folder does not exist, and no problem is expected for it. A missing file in the
    // second argument, by contrast, is a problem.
    const auto keys = TrustedKeys::load ({ folderOf (system), folderOf (user), system.file ("no such folder") }, { extra, missing });

    // Keys come in the order of the arguments: the folders as listed, then the files passed by
    // path. The indexes below depend on that.
    ASSERT_EQ (keys.keys().size(), 3u);
    EXPECT_EQ (keys.keys()[0].key.keyId(), vendor->keyId());
    EXPECT_EQ (keys.keys()[0].file.getFileName(), "vendor.pub");
    EXPECT_EQ (keys.keys()[1].key.keyId().toString(), minisignfixtures::keyId);
    EXPECT_EQ (keys.keys()[2].key.keyId(), second->keyId());
    EXPECT_EQ (keys.withId (second->keyId()).size(), 1u);

    // namedByUser is true only for a problem with a file from the second argument of load, not for
    // one found in a folder.
    struct Expected { const char* name; const char* reasonContains; bool namedByUser; };
    // Within the first folder the order is by name, so folder.pub comes before garbage.pub
    // although it was created later. The secret key decodes to 158 bytes, while a public key has 2
    // + 8 + 32 = 42.
    const Expected expected[] = {
        { "folder.pub", "it is a folder", false },
        { "garbage.pub", "not a minisign public key", false },
        { "secret.pub", "158 bytes instead of 42", false },
        { "missing.pub.given", "does not exist", true },
    };

    // Stops the test on a different count, because the loop uses one index for both lists.
    ASSERT_EQ (keys.problems().size(), std::size (expected));

    for (size_t i = 0; i < std::size (expected); ++i)
    {
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (keys.problems()[i].file.getFileName(), expected[i].name);
        EXPECT_TRUE (keys.problems()[i].reason.contains (expected[i].reasonContains)) << keys.problems()[i].reason;
        EXPECT_EQ (keys.problems()[i].namedByUser, expected[i].namedByUser);
    }
}

TEST (TrustedKeys, AFileWhereAFolderShouldBeIsReported)
{
    testsupport::TempFolder folder;
    folder.file ("trusted-keys").replaceWithText ("a file");

    // The path exists but is a file, which is reported. A folder that does not exist at all passes
    // without a problem in the test above.
    const auto keys = TrustedKeys::load ({ folder.file ("trusted-keys") });
    EXPECT_TRUE (keys.keys().empty());
    ASSERT_EQ (keys.problems().size(), 1u);
    EXPECT_EQ (keys.problems()[0].reason, "it is not a folder");
}

