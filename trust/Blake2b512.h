#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

/// BLAKE2b with a 64-byte digest (libsodium's crypto_generichash, no key) over data given
/// piece by piece: the prehash a minisign "ED" signature signs. The image loader feeds the
/// file through it in the same pass as its other digests, so the bytes checked against the
/// signature are the bytes read.
class Blake2b512 final
{
public:
    static constexpr size_t digestSize = 64;
    using Digest = std::array<std::uint8_t, digestSize>;

    Blake2b512();
    ~Blake2b512();

    void add (const void* data, size_t size);

    /// The digest of everything added. Once only: adding or finishing afterwards does nothing
    /// and gives nothing (make another object).
    std::optional<Digest> finish();

    /// The digest of one piece of data.
    static Digest of (const void* data, size_t size);

    /// The digest of a whole regular file (opened as RegularFile opens), read in pieces; nothing
    /// when it cannot be read to its end or holds more than `maxBytes`, with the reason in
    /// `problem` when given ("it does not exist", "it is a FIFO (named pipe), not a file", ...).
    static std::optional<Digest> ofFile (const juce::File& file, juce::String* problem = nullptr,
                                         juce::int64 maxBytes = std::numeric_limits<juce::int64>::max());

private:
    struct State;
    std::unique_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (Blake2b512)
};
