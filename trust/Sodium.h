#pragma once

#include <cstddef>

/// libsodium for the image signatures: started once per process (sodium_init) before the
/// first use. Every class of trust/ asks ready() before it calls the library; any thread may.
class Sodium final
{
public:
    /// True when the library is started and usable; false when sodium_init failed (no source
    /// of randomness), in which case nothing is signed or verified.
    static bool ready() noexcept;

    /// Overwrites the bytes with zeros in a way the compiler keeps (a password, a key).
    static void wipe (void* data, size_t size) noexcept;

    Sodium() = delete;
};
