/*
 * Turns the result of an image's signature check into translated text: headline gives the short
 * verdict, advice the explanation that goes with it. Both return nothing until the image was read
 * whole, and in both a change during reading outranks the check's own status. Texts are translated
 * first and their placeholders filled afterwards, so a translation may put a placeholder anywhere.
 */
#include "ui/SignatureDescription.h"

#include "update/FirmwareImage.h"
#include "update/ImageTrust.h"

namespace
{

using Decision = SignaturePolicy::Decision;
using Status = SignatureCheck::Status;
using Problem = SignatureCheck::Problem;

juce::String line (const char* key)
{
    return juce::translate (key) + "\n";
}

/// The reason of an invalid signature, as a catalogue key.
const char* reasonOf (Problem problem)
{
    // Asked only for Status::invalid. Problems without a text of their own leave the switch for
    // the general reason below; without a default, a compiler can warn about a Problem added
    // later.
    switch (problem)
    {
        case Problem::unreadableSignature: return "signature.reason.unreadable";
        case Problem::malformedSignature:  return "signature.reason.malformed";
        case Problem::legacyFormat:        return "signature.reason.legacy";
        case Problem::badTrustedComment:   return "signature.reason.comment";
        case Problem::badSignature:
        case Problem::none:
        case Problem::notSigned:
        case Problem::untrustedKey:        break;
    }

    return "signature.reason.bad";
}

} // namespace

juce::String SignatureDescription::headline (const FirmwareImage& image)
{
    if (! image.wasReadWhole())
        return {};

    const auto& check = image.getSignature();
    const auto key = juce::translate ("signature.key").replace ("{key}", check.keyId) + "\n";

    // Tested before the status, so a file that changed during reading shows no signer or key even
    // when its check says valid.
    if (image.wasChangedWhileRead())
        return line ("signature.changedHeadline");

    switch (check.status)
    {
        case Status::valid:
            // minisign separates the fields of its default comment with tabs.
            return juce::translate ("signature.valid").replace ("{signer}", check.signer.replaceCharacter ('\t', ' ')) + "\n" + key;
        case Status::none:
            // An unsigned image is refused only if the decision says so.
            return line (image.getSignatureDecision() == Decision::allowed ? "signature.none" : "signature.noneRefusedHeadline");
        case Status::untrusted:
            return line ("signature.untrustedHeadline") + key;
        case Status::invalid:
            break;
    }

    return line ("signature.invalidHeadline");
}

juce::String SignatureDescription::advice (const FirmwareImage& image)
{
    if (! image.wasReadWhole())
        return {};

    juce::String text;

    // Listed whatever the status is: a validly signed image can still bring a line about an
    // unusable key file. Without a trust there is nothing to list.
    if (auto& trust = image.getTrust(); trust != nullptr)
    {
        for (auto& problem : trust->policy.problems())
            text << juce::translate ("signature.policyProblem").replace ("{file}", problem.file.getFullPathName()) << "\n";

        for (auto& problem : trust->keys.problems())
            text << juce::translate ("signature.keyProblem").replace ("{file}", problem.file.getFullPathName()) << "\n";
    }

    const auto& check = image.getSignature();

    // At most one verdict is added, the first that fits; an image with a valid signature that is
    // allowed adds none.
    if (image.wasChangedWhileRead())
        text << line ("signature.changed");
    else if (check.status == Status::invalid)
        text << juce::translate ("signature.invalid").replace ("{reason}", juce::translate (reasonOf (check.problem))) << "\n";
    else if (check.status == Status::untrusted)
        text << juce::translate ("signature.untrusted").replace ("{key}", check.keyId) << "\n";
    else if (image.getSignatureDecision() != Decision::allowed)
        text << line ("signature.noneRefused");

    // Each piece already ends its line, so one more break makes the empty line.
    return text.isEmpty() ? text : text + "\n";
}
