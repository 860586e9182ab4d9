#include "cli/ImageSignatureOutput.h"

#include "cli/Console.h"
#include "cli/JsonLine.h"
#include "trust/ImageSignature.h"
#include "trust/TrustedKeyFolders.h"
#include "update/FirmwareImage.h"
#include "update/ImageTrust.h"

namespace
{

/// Why the signature is refused, as one sentence that says what to do.
juce::String problemSentence (const SignatureCheck& check, const juce::String& imageName, const juce::File& signatureFile,
                              const ImageTrust* trust)
{
    const auto signatureName = signatureFile.getFullPathName();
    const auto getBoth = "get the image and its signature again from its maker.";

    switch (check.problem)
    {
        case SignatureCheck::Problem::none:
            return {};

        case SignatureCheck::Problem::notSigned:
            return imageName + " is not signed: there is no " + signatureFile.getFileName()
                   + " beside it; ask its maker for the signature, or sign it with '" + Console::programName + " sign'.";

        case SignatureCheck::Problem::unreadableSignature:
            return "the signature " + signatureName + " cannot be read: " + check.detail + "; check its permissions, or " + getBoth;

        case SignatureCheck::Problem::malformedSignature:
            return "the signature " + signatureName + " is malformed: " + check.detail + "; " + getBoth;

        case SignatureCheck::Problem::legacyFormat:
            return "the signature " + signatureName + " is a legacy signature (key " + check.keyId
                   + "), which is not accepted: re-sign with minisign -S (without -l) or '" + Console::programName + " sign'.";

        case SignatureCheck::Problem::untrustedKey:
        {
            if (trust != nullptr && trust->systemKeysOnly)
                return imageName + " is signed with key " + check.keyId + ", which is not in " + trust->keyFolders[0].getFullPathName()
                       + ", and the system's signature policy accepts only keys from there; ask an administrator to put the "
                         "maker's public key file into that folder.";

            juce::StringArray folders;

            for (auto& folder : trust != nullptr ? trust->keyFolders : TrustedKeyFolders::standard())
                folders.add (folder.getFullPathName());

            return imageName + " is signed with key " + check.keyId + ", which is not trusted here; if you trust its maker, "
                   "put the maker's public key file into " + folders.joinIntoString (" or ") + ", or give it with --trusted-key.";
        }

        case SignatureCheck::Problem::badSignature:
            return "the signature " + signatureName + " does not match " + imageName + " (key " + check.keyId
                   + "): the image or its signature was changed after signing; " + getBoth;

        case SignatureCheck::Problem::badTrustedComment:
            return "the trusted comment of " + signatureName + " was changed after signing (key " + check.keyId + "); " + getBoth;
    }

    return {};
}

} // namespace

std::vector<OptionSpec> ImageSignatureOutput::trustOptions()
{
    return { { "--trusted-key", "KEY.pub", "trust this public key too, besides those in the trusted-keys folders (not where the system's policy requires signatures: only its own folder counts there)", {} },
             { "--require-signature", {}, "refuse an image without a valid signature by a trusted key (the system's policy may require it always; no user can lift that)", {} } };
}

std::shared_ptr<const ImageTrust> ImageSignatureOutput::trustOf (const Invocation& invocation, const Console& console, ExitCode& failure)
{
    juce::Array<juce::File> keyFiles;

    if (invocation.has ("--trusted-key"))
        keyFiles.add (juce::File::getCurrentWorkingDirectory().getChildFile (invocation.valueOf ("--trusted-key", {})));

    return trustOf (keyFiles, invocation.has ("--require-signature"), console, failure);
}

std::shared_ptr<const ImageTrust> ImageSignatureOutput::trustOf (const juce::Array<juce::File>& keyFiles, bool requireSignature,
                                                                 const Console& console, ExitCode& failure)
{
    auto trust = ImageTrust::standard (keyFiles, requireSignature);

    if (trust->systemKeysOnly && ! keyFiles.isEmpty())
        console.error ("the system's signature policy " + TrustedKeyFolders::systemPolicyFile().getFullPathName()
                       + " accepts only the keys in " + TrustedKeyFolders::system().getFullPathName() + ", so --trusted-key "
                       + keyFiles[0].getFullPathName() + " is not used; ask an administrator to put the key there.");

    for (auto& problem : trust->keys.problems())
    {
        if (problem.namedByUser)
        {
            console.error ("the trusted key file " + problem.file.getFullPathName() + " cannot be used: " + problem.reason
                           + "; give a public key file as keygen or minisign -G writes it.");
            failure = ExitCode::usageError;
            return nullptr;
        }
    }

    for (auto& problem : trust->keys.problems())
        console.error ("the trusted key file " + problem.file.getFullPathName() + " is not used: " + problem.reason
                       + "; repair it or remove it.");

    for (auto& problem : trust->policy.problems())
        console.error ("the signature policy " + problem.file.getFullPathName() + ": " + problem.reason
                       + "; only signed images are accepted until an administrator corrects it.");

    return trust;
}

JsonLine& ImageSignatureOutput::addTo (JsonLine& record, const FirmwareImage& image)
{
    const auto& check = image.getSignature();
    return record.text ("signature", image.wasChangedWhileRead() ? "invalid" : SignatureCheck::nameOf (check.status))
                 .text ("signer", check.signer);
}

juce::String ImageSignatureOutput::signedBy (const SignatureCheck& check)
{
    return "Signed by " + check.signer.replace ("\t", " ");
}

juce::String ImageSignatureOutput::refusal (const SignatureCheck& check, SignaturePolicy::Decision decision,
                                            const juce::String& imageName, const juce::File& image, const ImageTrust* trust)
{
    if (decision == SignaturePolicy::Decision::allowed)
        return {};

    return problemSentence (check, imageName, ImageSignature::signatureFileOf (image), trust);
}

juce::String ImageSignatureOutput::refusal (const FirmwareImage& image, const juce::String& imageName)
{
    if (image.wasChangedWhileRead())
        return imageName + " changed while it was read, so neither its signature nor its payload can be trusted; "
                           "leave the file unchanged and run the command again.";

    return refusal (image.getSignature(), image.getSignatureDecision(), imageName, juce::File (image.getPath()), image.getTrust().get());
}
