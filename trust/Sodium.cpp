#include "trust/Sodium.h"

#include <sodium.h>

bool Sodium::ready() noexcept
{
    // A function-local static is initialised once, whichever thread comes first; the others wait.
    static const bool started = sodium_init() >= 0;
    return started;
}

void Sodium::wipe (void* data, size_t size) noexcept
{
    if (data != nullptr && size > 0)
        sodium_memzero (data, size);
}
