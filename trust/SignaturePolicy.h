#pragma once

#include "trust/SignatureCheck.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/// Whether images must be signed, and what a signature check allows.
///
/// The system's policy file (TrustedKeyFolders::systemPolicyFile(), which only an administrator
/// can change) holds one setting a line: `require-signature`. Empty lines and lines starting
/// with '#' are ignored; spaces around a line, "\r\n" line ends and a UTF-8 byte order mark
/// are allowed. An unknown line, or a file that is there but cannot be read, is a problem the
/// program reports, and, so that a damaged policy never lets an unsigned image through, it
/// counts as requiring signatures. No file: signatures are not required.
///
/// The console program's --require-signature is ORed in (withRequirement): a user can add the
/// requirement, never take the system's away.
class SignaturePolicy final
{
public:
    struct Problem
    {
        juce::File file;
        juce::String reason;    ///< a phrase: "line 3 is not a known setting: \"require-signatures\""
    };

    /// No file: nothing required.
    SignaturePolicy() = default;

    /// The system's policy.
    static SignaturePolicy readSystem();

    /// The policy in this file; an absent file requires nothing.
    static SignaturePolicy readFile (const juce::File& file);

    /// The policy in this text (`source` is named in the problems).
    static SignaturePolicy parse (const std::string& text, const juce::File& source);

    /// This policy, required also when `required` (the console program's flag) is true.
    SignaturePolicy withRequirement (bool required) const;

    bool requiresSignature() const noexcept                  { return required; }
    const std::vector<Problem>& problems() const noexcept    { return troubles; }

    /// What the policy decides for one image.
    enum class Decision
    {
        allowed,            ///< signed and valid, or unsigned where signatures are not required
        notSigned,          ///< refused: unsigned, and signatures are required
        untrustedKey,       ///< refused: the key is not trusted
        invalidSignature    ///< refused: the signature cannot be read, is malformed or legacy, or does not verify
    };

    static Decision decide (const SignatureCheck& check, bool signatureRequired) noexcept;
    Decision decide (const SignatureCheck& check) const noexcept    { return decide (check, required); }

    /// The policy file is no larger than this.
    static constexpr size_t maxPolicyFileSize = 65536;

private:
    bool required = false;
    std::vector<Problem> troubles;
};
