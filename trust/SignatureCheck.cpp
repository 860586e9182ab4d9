/*
 * Turns the outcome of a signature check into fixed English texts; the returned pointers refer to
 * string literals, so callers never free them.
 */
#include "trust/SignatureCheck.h"

const char* SignatureCheck::nameOf (Status status) noexcept
{
    switch (status)
    {
        case Status::valid:     return "valid";
        case Status::none:      return "none";
        case Status::untrusted: return "untrusted";
        case Status::invalid:   return "invalid";
    }

    // Reached when the value is none of the enumerators; such a status must not read as valid.
    // Without a default label a compiler can warn about an enumerator left out above.
    return "invalid";
}

const char* SignatureCheck::reasonOf (Problem problem) noexcept
{
    switch (problem)
    {
        case Problem::none:                return "";
        case Problem::notSigned:           return "not signed";
        case Problem::unreadableSignature: return "the signature file cannot be read";
        case Problem::malformedSignature:  return "malformed signature file";
        case Problem::legacyFormat:        return "legacy signature, re-sign with minisign -S";
        case Problem::untrustedKey:        return "signed with a key that is not trusted";
        case Problem::badSignature:        return "bad signature: the image or its signature was changed after signing";
        case Problem::badTrustedComment:   return "bad signature: the trusted comment was changed after signing";
    }

    return "";
}
