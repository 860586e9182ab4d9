/*
 * Checks one image's signature against the trusted keys and prints who signed it. The trust
 * settings are read first, then the file is hashed, then the hash is checked with the signature
 * file and the keys. A step that fails ends the command with its own exit code, so the signer is
 * printed just after all of them have passed.
 */
#include "cli/VerifyCommand.h"

#include "cli/Console.h"
#include "cli/ConsoleLanguage.h"
#include "cli/LabelColumn.h"
#include "cli/ImageSignatureOutput.h"
#include "trust/Blake2b512.h"
#include "trust/ImageSignature.h"
#include "update/FirmwareImageWriter.h"
#include "update/ImageTrust.h"

namespace
{

ExitCode refuseVerify (const Console& console, const juce::String& sentence, ExitCode code)
{
    console.error (sentence);
    return code;
}

} // namespace

ExitCode runVerifyCommand (const Invocation& invocation, const Console& console)
{
    const auto argument = invocation.arguments[0];
    // getChildFile() takes an absolute path as it stands, so relative and absolute arguments both
    // work.
    const auto image = juce::File::getCurrentWorkingDirectory().getChildFile (argument);

    auto failure = ExitCode::success;
    const auto trust = ImageSignatureOutput::trustOf (invocation, console, failure);

    // With a null trust, the exit code is the one trustOf() left in failure.
    if (trust == nullptr)
        return failure;

    juce::String whyNot;
    const auto prehash = Blake2b512::ofFile (image, &whyNot, FirmwareImageWriter::maxFileBytes);

    if (! prehash)
        return refuseVerify (console, ConsoleLanguage::text ("cli.verify.imageUnreadable", { { "file", argument }, { "problem", whyNot } }),
                             ExitCode::invalidImage);

    const auto check = ImageSignature::check (*prehash, ImageSignature::readSignatureFileOf (image), trust->keys);

    if (! check.isValid())
        return refuseVerify (console, ImageSignatureOutput::refusal (check, SignaturePolicy::decide (check, true), argument, image, trust.get()),
                     ExitCode::signatureRefused);

    console.line (ImageSignatureOutput::signedBy (check));
    const auto keyId = ConsoleLanguage::text ("cli.label.keyId");
    // The key file follows in brackets when there is one, as in 'ID (KEY.pub)'.
    console.line (LabelColumn ({ keyId }, 16).row (keyId, check.keyId + (check.keyFile.isEmpty() ? juce::String() : " (" + check.keyFile + ")")));
    return ExitCode::success;
}
