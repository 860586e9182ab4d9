/*
 * Hashes with CNG, keeping a provider handle, a hash handle and one flag, `ok`. A failure in any
 * step clears the flag, after which add() does nothing and both digest methods return an empty
 * string.
 */
#include "update/Sha256.h"

#include <windows.h>
#include <bcrypt.h>

struct Sha256::State
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // Must stay declared after both handles: members are initialised in order, and this
    // initialiser fills them in. An NTSTATUS of zero or more is success, and without a provider no
    // hash is created.
    bool ok = BCryptOpenAlgorithmProvider (&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) >= 0
           && BCryptCreateHash (algorithm, &hash, nullptr, 0, nullptr, 0, 0) >= 0;

    ~State()
    {
        // The hash goes before the provider it was made from.
        if (hash != nullptr)
            BCryptDestroyHash (hash);

        if (algorithm != nullptr)
            BCryptCloseAlgorithmProvider (algorithm, 0);
    }
};

Sha256::Sha256() : state (std::make_unique<State>()) {}
Sha256::~Sha256() = default;

void Sha256::add (const void* data, size_t size)
{
    auto* bytes = static_cast<unsigned char*> (const_cast<void*> (data));

    // CNG takes at most 4 GiB per call.
    while (state->ok && size > 0)
    {
        // Steps of 1 GiB fit a ULONG: 2.5 GiB goes in as 1, 1 and 0.5 GiB.
        const auto piece = static_cast<ULONG> (juce::jmin<size_t> (size, 0x40000000));
        state->ok = BCryptHashData (state->hash, bytes, piece, 0) >= 0;
        bytes += piece;
        size -= piece;
    }
}

juce::String Sha256::finish()
{
    unsigned char digest[32] {};

    if (! state->ok || BCryptFinishHash (state->hash, digest, sizeof (digest), 0) < 0)
        return {};

    state->ok = false;
    return juce::String::toHexString (digest, sizeof (digest), 0);
}

juce::String Sha256::digestSoFar() const
{
    // Finishing closes a CNG hash to more data, so a duplicate is finished and destroyed, and the
    // running hash stays usable.
    BCRYPT_HASH_HANDLE copy = nullptr;
    unsigned char digest[32] {};

    if (! state->ok || BCryptDuplicateHash (state->hash, &copy, nullptr, 0, 0) < 0)
        return {};

    const bool ok = BCryptFinishHash (copy, digest, sizeof (digest), 0) >= 0;
    BCryptDestroyHash (copy);
    return ok ? juce::String::toHexString (digest, sizeof (digest), 0) : juce::String();
}
