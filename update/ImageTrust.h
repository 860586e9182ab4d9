#pragma once

#include "trust/SignaturePolicy.h"
#include "trust/TrustedKeys.h"

#include <memory>
#include <vector>

/// Which signatures the program trusts and whether images must be signed: the trusted public
/// keys and the system's signature policy (with the console program's --require-signature
/// added). Read from the disk once, then shared read-only by the images checked against it.
///
/// Who can lift what: a signature the system's policy requires is met only by a key of the
/// system's folder, which only an administrator fills; the user's folder and the keys given
/// one by one (--trusted-key) count only where the system requires nothing (then they also
/// meet the user's own --require-signature). Nothing a user gives makes the policy weaker.
struct ImageTrust
{
    TrustedKeys keys;
    SignaturePolicy policy;

    /// The folders whose keys were read: the system's alone when its policy requires signatures.
    std::vector<juce::File> keyFolders;

    /// True when the system's policy requires signatures, so the user's keys were not read.
    bool systemKeysOnly = false;

    /// The keys of the standard folders and `extraKeys`; the system's policy, which `required`
    /// can only make stricter.
    static std::shared_ptr<const ImageTrust> standard (const juce::Array<juce::File>& extraKeys = {}, bool required = false);

    /// The same with the places given: the system's folder and policy file, the user's folders.
    static std::shared_ptr<const ImageTrust> make (const juce::File& systemFolder, const std::vector<juce::File>& userFolders,
                                                   const juce::File& systemPolicyFile,
                                                   const juce::Array<juce::File>& extraKeys, bool required);
};
