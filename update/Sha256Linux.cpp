#include "update/Sha256.h"

#include <openssl/evp.h>

struct Sha256::State
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    bool ok = context != nullptr && EVP_DigestInit_ex (context, EVP_sha256(), nullptr) == 1;

    ~State()    { EVP_MD_CTX_free (context); }
};

Sha256::Sha256() : state (std::make_unique<State>()) {}
Sha256::~Sha256() = default;

void Sha256::add (const void* data, size_t size)
{
    if (state->ok && size > 0)
        state->ok = EVP_DigestUpdate (state->context, data, size) == 1;
}

juce::String Sha256::finish()
{
    unsigned char digest[EVP_MAX_MD_SIZE] {};
    unsigned int length = 0;

    // A library failure gives no digest at all, which matches no other.
    if (! state->ok || EVP_DigestFinal_ex (state->context, digest, &length) != 1)
        return {};

    state->ok = false;
    return juce::String::toHexString (digest, static_cast<int> (length), 0);
}
