#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/// Where this system keeps what decides which images are trusted: the folders of trusted
/// public keys (`*.pub`) and the system's signature policy file. One form per platform:
///   Linux:   /etc/device-updater/trusted-keys/ and $XDG_CONFIG_HOME/device-updater/trusted-keys/
///            (~/.config/... when the variable is unset, empty or not an absolute path);
///            the policy /etc/device-updater/policy
///   Windows: %ProgramData%\device-updater\trusted-keys\ and %APPDATA%\device-updater\trusted-keys\ (the
///            known folders); the policy %ProgramData%\device-updater\policy
class TrustedKeyFolders final
{
public:
    /// The system's folder first, then the user's. Folders that do not exist are listed too.
    static std::vector<juce::File> standard();

    /// The system-wide folder alone (what an administrator fills).
    static juce::File system();

    /// The system's policy file (SignaturePolicy), which a user cannot change.
    static juce::File systemPolicyFile();

    TrustedKeyFolders() = delete;
};
