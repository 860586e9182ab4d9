#include "trust/Blake2b512.h"

#include "trust/Sodium.h"

#include <sodium.h>

struct Blake2b512::State
{
    crypto_generichash_state hash {};
    bool ok = Sodium::ready() && crypto_generichash_init (&hash, nullptr, 0, digestSize) == 0;
};

Blake2b512::Blake2b512() : state (std::make_unique<State>()) {}
Blake2b512::~Blake2b512() = default;

void Blake2b512::add (const void* data, size_t size)
{
    if (state->ok && size > 0)
        state->ok = crypto_generichash_update (&state->hash, static_cast<const unsigned char*> (data), size) == 0;
}

std::optional<Blake2b512::Digest> Blake2b512::finish()
{
    if (! state->ok)
        return std::nullopt;

    state->ok = false;
    Digest digest {};

    if (crypto_generichash_final (&state->hash, digest.data(), digest.size()) != 0)
        return std::nullopt;

    return digest;
}

Blake2b512::Digest Blake2b512::of (const void* data, size_t size)
{
    Blake2b512 hasher;
    hasher.add (data, size);
    return hasher.finish().value_or (Digest {});
}

std::optional<Blake2b512::Digest> Blake2b512::ofFile (const juce::File& file, juce::String* problem)
{
    const auto fail = [problem] (const juce::String& why) -> std::optional<Digest>
    {
        if (problem != nullptr)
            *problem = why;

        return std::nullopt;
    };

    if (! file.existsAsFile())
        return fail (file.isDirectory() ? "it is a folder" : "it does not exist");

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return fail (in.getStatus().getErrorMessage().isNotEmpty() ? in.getStatus().getErrorMessage() : juce::String ("it cannot be opened"));

    Blake2b512 hasher;
    juce::HeapBlock<char> buffer (65536);

    for (;;)
    {
        const auto count = in.read (buffer.get(), 65536);

        if (count < 0)
            return fail ("reading it failed");

        if (count == 0)
            break;

        hasher.add (buffer.get(), static_cast<size_t> (count));
    }

    if (! in.isExhausted() || in.getStatus().failed())
        return fail ("reading it failed");

    auto digest = hasher.finish();

    if (! digest)
        return fail ("libsodium could not be started");

    return digest;
}
