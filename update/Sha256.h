#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/// SHA-256 over data given piece by piece, so that a payload is hashed as it is read or sent
/// without holding it whole. A cryptography library does the work: libsodium
/// on Linux (Sha256Linux.cpp), CNG on Windows (Sha256Windows.cpp); Sha256.cpp
/// holds what both share.
class Sha256 final
{
public:
    Sha256();
    ~Sha256();

    void add (const void* data, size_t size);

    /// The digest of everything added, as 64 lowercase hex digits. Adding afterwards starts
    /// nothing new: make another object.
    juce::String finish();

    /// The digest of everything added so far, leaving the hash running: more may be added
    /// and finished afterwards.
    juce::String digestSoFar() const;

    /// The digest of one piece of data.
    static juce::String of (const void* data, size_t size);

    /// The digest of the next `count` bytes of the stream, read in pieces; empty when the
    /// stream ends sooner.
    static juce::String ofStream (juce::InputStream& in, juce::int64 count);

private:
    struct State;
    std::unique_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (Sha256)
};
