/*
 * Wraps libsodium's incremental hash behind a hidden state, so that users of the class need no
 * sodium header. One flag in that state carries any failure from the start through every added
 * piece to the end, where it becomes an empty result. The file variant feeds 64 KiB pieces through
 * the same path.
 */
#include "trust/Blake2b512.h"

#include "trust/Sodium.h"

#include "kit/util/RegularFile.h"

#include <sodium.h>

struct Blake2b512::State
{
    crypto_generichash_state hash {};
    // Declared after `hash` because its initialiser writes into it; libsodium must be ready before
    // the first hash call.
    bool ok = Sodium::ready() && crypto_generichash_init (&hash, nullptr, 0, digestSize) == 0;
};

Blake2b512::Blake2b512() : state (std::make_unique<State>()) {}
Blake2b512::~Blake2b512() = default;

void Blake2b512::add (const void* data, size_t size)
{
    // A failed update clears the flag for good, so later pieces cannot revive a broken hash.
    if (state->ok && size > 0)
        state->ok = crypto_generichash_update (&state->hash, static_cast<const unsigned char*> (data), size) == 0;
}

std::optional<Blake2b512::Digest> Blake2b512::finish()
{
    if (! state->ok)
        return std::nullopt;

    // Marks the object as spent before finalising, which makes later calls do nothing.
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

std::optional<Blake2b512::Digest> Blake2b512::ofFile (const juce::File& file, juce::String* problem, juce::int64 maxBytes)
{
    const auto fail = [problem] (const juce::String& why) -> std::optional<Digest>
    {
        if (problem != nullptr)
            *problem = why;

        return std::nullopt;
    };

    auto in = RegularFile::open (file);

    if (! in.isOpen())
        return fail (in.getProblem());

    if (in.getSize() > maxBytes)
        return fail ("it has " + juce::String (in.getSize()) + " bytes, more than " + juce::String (maxBytes));

    Blake2b512 hasher;
    juce::HeapBlock<char> buffer (65536);

    juce::int64 total = 0;

    for (;;)
    {
        const auto count = in.read (buffer.get(), 65536);

        if (count < 0)
            return fail (in.getProblem());

        if (count == 0)
            break;

        total += count;

        // The size was checked at opening, but the file may grow while it is read, so the limit is
        // applied to the bytes actually read too.
        if (total > maxBytes)
            return fail ("it grew past " + juce::String (maxBytes) + " bytes while it was read");

        hasher.add (buffer.get(), static_cast<size_t> (count));
    }

    auto digest = hasher.finish();

    if (! digest)
        return fail ("libsodium could not be started");

    return digest;
}
