#pragma once

#include "trust/SignaturePolicy.h"
#include "trust/TrustedKeys.h"

#include <memory>

/// Which signatures the program trusts and whether images must be signed: the trusted public
/// keys and the system's signature policy (with the console program's --require-signature
/// added). Read from the disk once, then shared read-only by the images checked against it.
struct ImageTrust
{
    TrustedKeys keys;
    SignaturePolicy policy;

    /// The keys of the standard folders and `extraKeys`; the system's policy, which `required`
    /// can only make stricter.
    static std::shared_ptr<const ImageTrust> standard (const juce::Array<juce::File>& extraKeys = {}, bool required = false);
};
