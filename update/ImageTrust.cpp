#include "update/ImageTrust.h"

std::shared_ptr<const ImageTrust> ImageTrust::standard (const juce::Array<juce::File>& extraKeys, bool required)
{
    auto trust = std::make_shared<ImageTrust>();
    trust->keys = TrustedKeys::loadStandard (extraKeys);
    trust->policy = SignaturePolicy::readSystem().withRequirement (required);
    return trust;
}
