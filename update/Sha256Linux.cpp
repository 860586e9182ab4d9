/*
 * Hashes with libsodium, keeping one running context and one flag, `ok`. A failure in any step
 * clears the flag, after which add() does nothing and both digest methods return an empty string.
 */
#include "update/Sha256.h"

#include <sodium.h>

struct Sha256::State
{
    crypto_hash_sha256_state context {};
    bool ok = sodium_init() >= 0 && crypto_hash_sha256_init (&context) == 0;
};

Sha256::Sha256() : state (std::make_unique<State>()) {}
Sha256::~Sha256() = default;

void Sha256::add (const void* data, size_t size)
{
    if (state->ok && size > 0)
        state->ok = crypto_hash_sha256_update (&state->context, static_cast<const unsigned char*> (data), size) == 0;
}

juce::String Sha256::finish()
{
    unsigned char digest[crypto_hash_sha256_BYTES] {};

    // A library failure gives no digest at all, which matches no other.
    if (! state->ok || crypto_hash_sha256_final (&state->context, digest) != 0)
        return {};

    // The context is used up by the final step, so the object is closed to further data and
    // digests.
    state->ok = false;
    return juce::String::toHexString (digest, static_cast<int> (sizeof (digest)), 0);
}

juce::String Sha256::digestSoFar() const
{
    // The final step changes the context it works on, so it is given a copy and the running one
    // can go on.
    auto copy = state->context;
    unsigned char digest[crypto_hash_sha256_BYTES] {};

    if (! state->ok || crypto_hash_sha256_final (&copy, digest) != 0)
        return {};

    return juce::String::toHexString (digest, static_cast<int> (sizeof (digest)), 0);
}
