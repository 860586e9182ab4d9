/*
 * Reads the signature policy and decides from a check's result whether an image is allowed. Text
 * flows from the system file through readFile to parse, which collects problems instead of
 * stopping at the first bad line. Whatever cannot be read or understood turns the requirement on,
 * and no later line turns it off again.
 */
#include "trust/SignaturePolicy.h"

#include "trust/SmallFile.h"
#include "trust/TrustedKeyFolders.h"

#include "kit/util/Utf8Text.h"

namespace
{

/// A line as a message shows it: control characters as '?', at most 80 characters.
juce::String shown (const juce::String& line)
{
    // Keeps a damaged line from breaking the message: a tab becomes '?', and a line of 100
    // characters shows its first 80 and "...".
    juce::String text;

    for (auto c : line.substring (0, 80))
        text += c < 0x20 || c == 0x7f ? juce::juce_wchar ('?') : c;

    return line.length() > 80 ? text + "..." : text;
}

} // namespace

SignaturePolicy SignaturePolicy::readSystem()
{
    return readFile (TrustedKeyFolders::systemPolicyFile());
}

SignaturePolicy SignaturePolicy::readFile (const juce::File& file)
{
    const auto content = SmallFile::read (file, maxPolicyFileSize);

    switch (content.state)
    {
        case SmallFile::State::absent:
            // Absence is the one read failure that leaves signatures optional; an unreadable file
            // below may hold the requirement, so it counts as if it did.
            return {};

        case SmallFile::State::unreadable:
        {
            SignaturePolicy policy;
            policy.required = true;
            policy.troubles.push_back ({ file, "the file cannot be read: " + content.problem });
            return policy;
        }

        case SmallFile::State::read:
            break;
    }

    return parse (content.bytes, file);
}

SignaturePolicy SignaturePolicy::parse (const std::string& text, const juce::File& source)
{
    SignaturePolicy policy;
    auto body = text;

    // A byte order mark would otherwise stick to the first line and make a correct setting
    // unknown.
    if (body.rfind ("\xef\xbb\xbf", 0) == 0)
        body.erase (0, 3);

    // Fail safe too: bytes that are no text (a zero byte would end it early, so a file of zeros
    // would read as an empty policy) may have held the requirement.
    const auto zero = body.find ('\0');
    // The index of the first bad byte, negative when there is none. If a zero byte is found as
    // well, the message names the zero byte.
    const auto invalid = firstInvalidUtf8 (body.data(), body.size());

    if (zero != std::string::npos || invalid >= 0)
    {
        policy.required = true;
        policy.troubles.push_back ({ source, "the file is not text (" + juce::String (zero != std::string::npos ? "a zero byte" : "not UTF-8")
                                               + " at byte " + juce::String (zero != std::string::npos ? (juce::int64) zero : invalid) + ")" });
        return policy;
    }

    auto lines = juce::StringArray::fromLines (juce::String::fromUTF8 (body.data(), static_cast<int> (body.size())));

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto line = lines[i].trim();

        if (line.isEmpty() || line.startsWithChar ('#'))
            continue;

        // The match is exact and case-sensitive, so "Require-Signature" takes the path below:
        // still required, but reported.
        if (line == "require-signature")
        {
            policy.required = true;
            continue;
        }

        // Fail safe: a line that is not understood may have been meant to require signatures.
        policy.required = true;
        policy.troubles.push_back ({ source, "line " + juce::String (i + 1) + " is not a known setting: \"" + shown (line) + "\"" });
    }

    return policy;
}

SignaturePolicy SignaturePolicy::withRequirement (bool requiredToo) const
{
    auto policy = *this;
    // The OR can only tighten the copy; passing false leaves the policy's own requirement
    // standing.
    policy.required = required || requiredToo;
    return policy;
}

SignaturePolicy::Decision SignaturePolicy::decide (const SignatureCheck& check, bool signatureRequired) noexcept
{
    // The requirement matters for unsigned images alone. An untrusted or invalid signature is
    // refused even where none is required.
    switch (check.status)
    {
        case SignatureCheck::Status::valid:     return Decision::allowed;
        case SignatureCheck::Status::none:      return signatureRequired ? Decision::notSigned : Decision::allowed;
        case SignatureCheck::Status::untrusted: return Decision::untrustedKey;
        case SignatureCheck::Status::invalid:   return Decision::invalidSignature;
    }

    // A status outside the enumerators is refused rather than let through.
    return Decision::invalidSignature;
}
