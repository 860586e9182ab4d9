#include "cli/VerifyCommand.h"

#include "cli/Console.h"
#include "trust/Blake2b512.h"
#include "trust/ImageSignature.h"
#include "trust/TrustedKeyFolders.h"
#include "trust/TrustedKeys.h"

namespace
{

ExitCode fail (const Console& console, const juce::String& sentence, ExitCode code)
{
    console.error (sentence);
    return code;
}

/// The trusted comment on one line: minisign separates its default fields with tabs.
juce::String shown (const juce::String& comment)
{
    return comment.replace ("\t", " ");
}

/// Why the signature is refused, as one sentence that says what to do.
juce::String refusal (const SignatureCheck& check, const juce::String& imageName, const juce::File& signatureFile)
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
            juce::StringArray folders;

            for (auto& folder : TrustedKeyFolders::standard())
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

ExitCode runVerifyCommand (const Invocation& invocation, const Console& console)
{
    const auto argument = invocation.arguments[0];
    const auto image = juce::File::getCurrentWorkingDirectory().getChildFile (argument);

    juce::Array<juce::File> keyFiles;

    if (invocation.has ("--trusted-key"))
        keyFiles.add (juce::File::getCurrentWorkingDirectory().getChildFile (invocation.valueOf ("--trusted-key", {})));

    const auto keys = TrustedKeys::loadStandard (keyFiles);

    for (auto& problem : keys.problems())
        if (problem.namedByUser)
            return fail (console, "the trusted key file " + problem.file.getFullPathName() + " cannot be used: " + problem.reason
                                  + "; give a public key file as keygen or minisign -G writes it.", ExitCode::usageError);

    for (auto& problem : keys.problems())
        console.error ("the trusted key file " + problem.file.getFullPathName() + " is not used: " + problem.reason
                       + "; repair it or remove it.");

    juce::String whyNot;
    const auto prehash = Blake2b512::ofFile (image, &whyNot);

    if (! prehash)
        return fail (console, argument + " cannot be checked: " + whyNot + "; check the path.", ExitCode::invalidImage);

    const auto check = ImageSignature::check (*prehash, ImageSignature::readSignatureFileOf (image), keys);

    if (! check.isValid())
        return fail (console, refusal (check, argument, ImageSignature::signatureFileOf (image)), ExitCode::signatureRefused);

    console.line ("Signed by " + shown (check.signer));
    console.line ("key id:         " + check.keyId + (check.keyFile.isEmpty() ? juce::String() : " (" + check.keyFile + ")"));
    return ExitCode::success;
}
