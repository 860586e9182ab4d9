// Who can lift what: a signature the system's policy requires is met only by a key of the
// system's folder; the user's keys count where the system requires nothing.

#include "trust/ImageSignature.h"
#include "trust/MinisignSecretKey.h"
#include "trust/MinisignSignature.h"
#include "update/ImageFiles.h"
#include "update/ImageTrust.h"

#include <gtest/gtest.h>

namespace
{

/// A key pair and a signature it makes.
struct Signer
{
    // Each Signer makes its own key pair, so a signature by one is never met by the key of
    // another.
    MinisignSecretKey secret = *MinisignSecretKey::generate();

    // Gives the signature as if its file had already been read, so no .minisig file is needed.
    // What is signed is the Blake2b-512 digest of the bytes, and the check below must be given the
    // digest of the same bytes.
    SmallFile signatureOf (const std::string& bytes) const
    {
        SmallFile file;
        file.state = SmallFile::State::read;
        file.bytes = MinisignSignature::create (secret, Blake2b512::of (bytes.data(), bytes.size()), "build 9").toText();
        return file;
    }

    // Writes the public key as a key file. The parent folder is made first, because the key
    // folders do not exist yet in a new TempFolder.
    void putInto (const juce::File& file) const
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText (juce::String::fromUTF8 (secret.publicKey().toText().c_str()));
    }
};

} // namespace

TEST (ImageTrust, ASignatureTheSystemRequiresIsMetOnlyByTheSystemsKeys)
{
    const std::string image = "VEK DFU image bytes";
    // The three keys stay the same for all cases; what changes is the policy and who signs.
    const Signer administrator, user, given;

    enum class Policy { none, requireSignature };
    enum class SignedBy { nobody, administrator, user, given };
    using Decision = SignaturePolicy::Decision;

    struct Case
    {
        const char* name;
        Policy policy;
        bool userRequires;    ///< --require-signature
        SignedBy signedBy;
        Decision decision;
    };

    // The same signature gets a different answer by who requires it. The user's key is allowed
    // when only the user requires a signature, but is untrustedKey as soon as the system's policy
    // does, even if the user requires one too. An unsigned image is notSigned when anyone requires
    // a signature and allowed when nobody does.
    const Case cases[] {
        { "system requires, the system's key",              Policy::requireSignature, false, SignedBy::administrator, Decision::allowed },
        { "system requires, a key of the user's folder",    Policy::requireSignature, false, SignedBy::user,          Decision::untrustedKey },
        { "system requires, a --trusted-key",               Policy::requireSignature, false, SignedBy::given,         Decision::untrustedKey },
        { "system and user require, the user's key",        Policy::requireSignature, true,  SignedBy::user,          Decision::untrustedKey },
        { "system requires, unsigned",                      Policy::requireSignature, false, SignedBy::nobody,        Decision::notSigned },
        { "the user requires, a key of the user's folder",  Policy::none,             true,  SignedBy::user,          Decision::allowed },
        { "the user requires, a --trusted-key",             Policy::none,             true,  SignedBy::given,         Decision::allowed },
        { "the user requires, the system's key",            Policy::none,             true,  SignedBy::administrator, Decision::allowed },
        { "the user requires, unsigned",                    Policy::none,             true,  SignedBy::nobody,        Decision::notSigned },
        { "nothing required, the user's key",               Policy::none,             false, SignedBy::user,          Decision::allowed },
        { "nothing required, unsigned",                     Policy::none,             false, SignedBy::nobody,        Decision::allowed },
    };

    for (auto& test : cases)
    {
        SCOPED_TRACE (test.name);
        // A new folder for each case: a policy file left from an earlier one would make the system
        // require signatures where the case says none.
        testsupport::TempFolder folder;
        const auto systemFolder = folder.file ("etc/trusted-keys");
        const auto userFolder = folder.file ("home/trusted-keys");
        const auto policyFile = folder.file ("etc/policy");
        const auto givenKey = folder.file ("given.pub");
        // All three keys are in place in every case, so a refusal comes from the policy and not
        // from a key that was never there. This call also makes "etc", where the policy file is
        // written below.
        administrator.putInto (systemFolder.getChildFile ("vendor.pub"));
        user.putInto (userFolder.getChildFile ("mine.pub"));
        given.putInto (givenKey);

        // For Policy::none there is no policy file at all, which counts as requiring nothing.
        if (test.policy == Policy::requireSignature)
            policyFile.replaceWithText ("require-signature\n");

        const auto trust = ImageTrust::make (systemFolder, { userFolder }, policyFile, { givenKey }, test.userRequires);
        // It follows the system's policy alone: a requirement by the user leaves it false, so the
        // user's keys still count.
        EXPECT_EQ (trust->systemKeysOnly, test.policy == Policy::requireSignature);

        // Nobody gives nullptr, which becomes an empty SmallFile in the check below: an image
        // without a signature.
        const Signer* signer = test.signedBy == SignedBy::administrator ? &administrator
                             : test.signedBy == SignedBy::user          ? &user
                             : test.signedBy == SignedBy::given         ? &given
                                                                        : nullptr;
        const auto check = ImageSignature::check (Blake2b512::of (image.data(), image.size()),
                                                  signer != nullptr ? signer->signatureOf (image) : SmallFile {}, trust->keys);
        EXPECT_EQ (trust->policy.decide (check), test.decision);
    }
}

TEST (ImageTrust, ThePolicyInTheSystemsPlaceIsWhatCounts)
{
    testsupport::TempFolder folder;
    const auto policyFile = folder.file ("policy");
    // The comment line comes first, so the requirement must be found after a line that is skipped.
    policyFile.replaceWithText ("# signatures for every image\nrequire-signature\n");

    // No given keys and no requirement by the user: a required signature can only come from the
    // policy file.
    const auto trust = ImageTrust::make (folder.file ("trusted-keys"), { folder.file ("mine") }, policyFile, {}, false);
    EXPECT_TRUE (trust->policy.requiresSignature());
    // With a system requirement the user's folder is left out of the list altogether, not just
    // ranked after the system's.
    ASSERT_EQ (trust->keyFolders.size(), 1u);
    EXPECT_EQ (trust->keyFolders[0], folder.file ("trusted-keys"));

    // The policy is looked up anew by each make(), so the second trust sees the file gone and
    // takes in the user's folder, after the system's.
    policyFile.deleteFile();
    const auto open = ImageTrust::make (folder.file ("trusted-keys"), { folder.file ("mine") }, policyFile, {}, false);
    EXPECT_FALSE (open->policy.requiresSignature());
    EXPECT_EQ (open->keyFolders, (std::vector<juce::File> { folder.file ("trusted-keys"), folder.file ("mine") }));
}
