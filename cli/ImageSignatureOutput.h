#pragma once

#include "station/ExitCode.h"
#include "cli/Subcommand.h"
#include "trust/SignatureCheck.h"
#include "trust/SignaturePolicy.h"

#include <memory>

class Console;
class JsonLine;
class FirmwareImage;
struct ImageTrust;

/// The console program's side of image signatures: the trust its options ask for, and the
/// sentences that say who signed an image or why its signature is refused.
namespace ImageSignatureOutput
{
    /// The options every command that reads images takes: --trusted-key KEY.pub and
    /// --require-signature.
    std::vector<OptionSpec> trustOptions();

    /// The trusted keys (standard folders and --trusted-key) and the system's policy (with
    /// --require-signature). A key file in a folder that cannot be used, or a policy problem,
    /// is told on standard error; a --trusted-key file that cannot be used ends the command
    /// (null, with `failure` set to a usage error).
    std::shared_ptr<const ImageTrust> trustOf (const Invocation& invocation, const Console& console, ExitCode& failure);

    /// As above, for `keyFiles` named by the user (a station profile's trusted-key lines).
    std::shared_ptr<const ImageTrust> trustOf (const juce::Array<juce::File>& keyFiles, bool requireSignature,
                                               const Console& console, ExitCode& failure);

    /// The record's "signature" ("valid", "none", "untrusted", "invalid") and "signer" fields.
    JsonLine& addTo (JsonLine& record, const FirmwareImage& image);

    /// "Signed by <comment>": the trusted comment on one line (minisign separates its fields
    /// with tabs).
    juce::String signedBy (const SignatureCheck& check);

    /// Why the image is refused, as one sentence that says what to do; empty when the policy
    /// allows it. `trust`, when given, is what the image was checked against (which key folders
    /// counted).
    juce::String refusal (const SignatureCheck& check, SignaturePolicy::Decision decision, const juce::String& imageName,
                          const juce::File& image, const ImageTrust* trust = nullptr);

    /// The refusal of an image that was read: also when its file changed while it was read.
    juce::String refusal (const FirmwareImage& image, const juce::String& imageName);
}
