/*
 * Builds the trust that images are checked against, and puts the outcome of a check into sentences
 * or JSON fields. One form of trustOf turns the command's options into key files and a flag; the
 * other loads keys and policy from them and reports their problems. A null trust means the command
 * has to stop with the code left in `failure`. Once an image has been opened with the trust, addTo
 * and the image form of refusal read the results back from it, and both let a file that changed
 * while it was read override what the check found.
 */
#include "cli/ImageSignatureOutput.h"

#include "cli/Console.h"
#include "cli/ConsoleLanguage.h"
#include "cli/JsonLine.h"
#include "trust/ImageSignature.h"
#include "trust/TrustedKeyFolders.h"
#include "update/FirmwareImage.h"
#include "update/ImageTrust.h"

namespace
{

using ConsoleLanguage::text;

/// Why the signature is refused, as one sentence that says what to do.
juce::String problemSentence (const SignatureCheck& check, const juce::String& imageName, const juce::File& signatureFile,
                              const ImageTrust* trust)
{
    const auto signatureName = signatureFile.getFullPathName();
    // Fills in the placeholders for all the sentences that need the full signature path, so a case
    // only picks its key. `more` is passed under two names, and a sentence can use either.
    const auto said = [&] (const char* key, const juce::String& more = {})
    {
        return text (key, { { "image", imageName }, { "signature", signatureName }, { "problem", check.detail }, { "key", check.keyId },
                            { "program", Console::programName }, { "folders", more }, { "folder", more } });
    };

    switch (check.problem)
    {
        case SignatureCheck::Problem::none:
            return {};

        // Names the signature by file name alone, where the other cases give its full path.
        case SignatureCheck::Problem::notSigned:
            return text ("cli.signature.notSigned", { { "image", imageName }, { "signature", signatureFile.getFileName() },
                                                      { "program", Console::programName } });

        case SignatureCheck::Problem::unreadableSignature:  return said ("cli.signature.unreadable");
        case SignatureCheck::Problem::malformedSignature:   return said ("cli.signature.malformed");
        case SignatureCheck::Problem::legacyFormat:         return said ("cli.signature.legacy");

        case SignatureCheck::Problem::untrustedKey:
        {
            // When only the system's keys count, one folder is named; listing others would send
            // the user to places that have no effect.
            if (trust != nullptr && trust->systemKeysOnly)
                return said ("cli.signature.onlySystemKeys", trust->keyFolders[0].getFullPathName());

            juce::StringArray folders;

            // Callers may leave `trust` null, and then the standard folders are listed. Two
            // folders A and B come out as "A or B" in English.
            for (auto& folder : trust != nullptr ? trust->keyFolders : TrustedKeyFolders::standard())
                folders.add (folder.getFullPathName());

            return said ("cli.signature.untrusted", folders.joinIntoString (text ("cli.or")));
        }

        case SignatureCheck::Problem::badSignature:         return said ("cli.signature.bad");
        case SignatureCheck::Problem::badTrustedComment:    return said ("cli.signature.badComment");
    }

    return {};
}

} // namespace

std::vector<OptionSpec> ImageSignatureOutput::trustOptions()
{
    return { { "--trusted-key", "KEY.pub", "cli.help.trustedKey", {} },
             { "--require-signature", {}, "cli.help.requireSignature", {} } };
}

std::shared_ptr<const ImageTrust> ImageSignatureOutput::trustOf (const Invocation& invocation, const Console& console, ExitCode& failure)
{
    juce::Array<juce::File> keyFiles;

    // A relative path starts at the working folder, as it does for the image. Without the option
    // the list stays empty, so no key counts as named by the user.
    if (invocation.has ("--trusted-key"))
        keyFiles.add (juce::File::getCurrentWorkingDirectory().getChildFile (invocation.valueOf ("--trusted-key", {})));

    return trustOf (keyFiles, invocation.has ("--require-signature"), console, failure);
}

std::shared_ptr<const ImageTrust> ImageSignatureOutput::trustOf (const juce::Array<juce::File>& keyFiles, bool requireSignature,
                                                                 const Console& console, ExitCode& failure)
{
    auto trust = ImageTrust::standard (keyFiles, requireSignature);

    // Only a notice: the command goes on with the system's keys.
    if (trust->systemKeysOnly && ! keyFiles.isEmpty())
        console.error (text ("cli.trust.keyIgnored", { { "policy", TrustedKeyFolders::systemPolicyFile().getFullPathName() },
                                                       { "folder", TrustedKeyFolders::system().getFullPathName() },
                                                       { "file", keyFiles[0].getFullPathName() } }));

    // A key the user named must be usable, so this pass comes first and returns before the milder
    // messages below are printed. It is the only place that writes `failure`.
    for (auto& problem : trust->keys.problems())
    {
        if (problem.namedByUser)
        {
            console.error (text ("cli.trust.namedKeyUnusable", { { "file", problem.file.getFullPathName() }, { "problem", problem.reason } }));
            failure = ExitCode::usageError;
            return nullptr;
        }
    }

    // No problem left at this point is namedByUser, so each is told and the trust is still
    // returned.
    for (auto& problem : trust->keys.problems())
        console.error (text ("cli.trust.keyUnused", { { "file", problem.file.getFullPathName() }, { "problem", problem.reason } }));

    for (auto& problem : trust->policy.problems())
        console.error (text ("cli.trust.policyProblem", { { "file", problem.file.getFullPathName() }, { "problem", problem.reason } }));

    return trust;
}

// A file that changed while it was read is recorded as "invalid" even if its signature check
// passed. The record is returned for further chaining, which runInfoCommand uses to add "key_id".
JsonLine& ImageSignatureOutput::addTo (JsonLine& record, const FirmwareImage& image)
{
    const auto& check = image.getSignature();
    return record.text ("signature", image.wasChangedWhileRead() ? "invalid" : SignatureCheck::nameOf (check.status))
                 .text ("signer", check.signer);
}

juce::String ImageSignatureOutput::signedBy (const SignatureCheck& check)
{
    return text ("cli.signature.signedBy", { { "signer", check.signer.replace ("\t", " ") } });
}

juce::String ImageSignatureOutput::refusal (const SignatureCheck& check, SignaturePolicy::Decision decision,
                                            const juce::String& imageName, const juce::File& image, const ImageTrust* trust)
{
    // The decision settles this, not the check's problem: an unsigned image has the problem
    // notSigned, yet gives an empty string when the policy allows it.
    if (decision == SignaturePolicy::Decision::allowed)
        return {};

    return problemSentence (check, imageName, ImageSignature::signatureFileOf (image), trust);
}

juce::String ImageSignatureOutput::refusal (const FirmwareImage& image, const juce::String& imageName)
{
    if (image.wasChangedWhileRead())
        return text ("cli.signature.changedWhileRead", { { "image", imageName } });

    return refusal (image.getSignature(), image.getSignatureDecision(), imageName, juce::File (image.getPath()), image.getTrust().get());
}
