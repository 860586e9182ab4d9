/*
 * Gathers the keys and the policy that images are checked against. standard() fills in the usual
 * places and hands them to make(), which reads the policy first, because the policy decides which
 * key folders and extra keys are read at all.
 */
#include "update/ImageTrust.h"

#include "trust/TrustedKeyFolders.h"

#include <algorithm>

std::shared_ptr<const ImageTrust> ImageTrust::standard (const juce::Array<juce::File>& extraKeys, bool required)
{
    auto userFolders = TrustedKeyFolders::standard();
    const auto systemFolder = TrustedKeyFolders::system();
    // make() puts the system's folder in by itself; left among the user's folders it would be
    // listed twice.
    userFolders.erase (std::remove (userFolders.begin(), userFolders.end(), systemFolder), userFolders.end());
    return make (systemFolder, userFolders, TrustedKeyFolders::systemPolicyFile(), extraKeys, required);
}

std::shared_ptr<const ImageTrust> ImageTrust::make (const juce::File& systemFolder, const std::vector<juce::File>& userFolders,
                                                    const juce::File& systemPolicyFile,
                                                    const juce::Array<juce::File>& extraKeys, bool required)
{
    auto trust = std::make_shared<ImageTrust>();
    const auto systemPolicy = SignaturePolicy::readFile (systemPolicyFile);
    trust->systemKeysOnly = systemPolicy.requiresSignature();
    trust->keyFolders = { systemFolder };

    if (! trust->systemKeysOnly)
        trust->keyFolders.insert (trust->keyFolders.end(), userFolders.begin(), userFolders.end());

    trust->keys = TrustedKeys::load (trust->keyFolders, trust->systemKeysOnly ? juce::Array<juce::File>() : extraKeys);
    // The requirement is added only now: `required` must not switch systemKeysOnly on, or the
    // user's own keys would be dropped.
    trust->policy = systemPolicy.withRequirement (required);
    return trust;
}
