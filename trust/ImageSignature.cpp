/*
 * Turns an image's digest, its signature file and the key list into one verdict. The image itself
 * is not read here: the caller brings the digest. The check goes from the file's state through
 * parsing and format to the key lookup, and only then verifies, so the first obstacle names the
 * problem.
 */
#include "trust/ImageSignature.h"

#include "trust/MinisignSignature.h"

juce::File ImageSignature::signatureFileOf (const juce::File& image)
{
    // The suffix is added, not swapped for the extension: "fw.bin" gives "fw.bin.minisig".
    return juce::File (image.getFullPathName() + ".minisig");
}

SmallFile ImageSignature::readSignatureFileOf (const juce::File& image)
{
    return SmallFile::read (signatureFileOf (image), maxSignatureFileSize);
}

SignatureCheck ImageSignature::check (const Blake2b512::Digest& prehash, const SmallFile& signatureFile, const TrustedKeys& keys)
{
    using Status = SignatureCheck::Status;
    using Problem = SignatureCheck::Problem;

    SignatureCheck result;

    // Works on the shared result, so a detail or key id stored before the call is returned with
    // the failure.
    const auto fail = [&result] (Status status, Problem problem)
    {
        result.status = status;
        result.problem = problem;
        return result;
    };

    switch (signatureFile.state)
    {
        case SmallFile::State::absent:
            return fail (Status::none, Problem::notSigned);

        case SmallFile::State::unreadable:
            result.detail = signatureFile.problem;
            return fail (Status::invalid, Problem::unreadableSignature);

        case SmallFile::State::read:
            break;
    }

    const auto parsed = MinisignSignature::parse (signatureFile.bytes);

    if (! parsed.signature)
    {
        result.detail = parsed.problem;
        return fail (Status::invalid, Problem::malformedSignature);
    }

    const auto& signature = *parsed.signature;
    result.keyId = signature.keyId().toString();

    // A legacy signature covers the file's own bytes, and only the prehash is at hand here.
    if (signature.algorithm() == MinisignSignature::Algorithm::legacy)
        return fail (Status::invalid, Problem::legacyFormat);

    const auto candidates = keys.withId (signature.keyId());

    if (candidates.empty())
        return fail (Status::untrusted, Problem::untrustedKey);

    // Key ids need not be unique, so each candidate is tried. A bad trusted comment from one of
    // them replaces this default, and a later plain mismatch does not change it back.
    auto problem = Problem::badSignature;

    for (auto* candidate : candidates)
    {
        switch (signature.verify (candidate->key, prehash))
        {
            case MinisignSignature::Check::valid:
                result.status = Status::valid;
                result.problem = Problem::none;
                result.signer = signature.trustedComment();
                // A key that came from no file leaves the name empty.
                result.keyFile = candidate->file == juce::File() ? juce::String() : candidate->file.getFullPathName();
                return result;

            case MinisignSignature::Check::badTrustedComment:
                problem = Problem::badTrustedComment;
                break;

            case MinisignSignature::Check::badSignature:
            case MinisignSignature::Check::wrongKey:
            case MinisignSignature::Check::legacyFormat:
                break;
        }
    }

    return fail (Status::invalid, problem);
}
