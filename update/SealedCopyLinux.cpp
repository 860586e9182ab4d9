/*
 * Holds the bytes in a memfd that goes from one writable mapping to one read-only mapping. The
 * constructor makes the first, the caller fills it, and seal() swaps it for the second, so at most
 * one of the two pointers is set at a time. Parts owns the descriptor and both mappings and
 * releases whatever was reached.
 */
#include "update/SealedCopy.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

struct SealedCopy::Parts
{
    int fd = -1;
    size_t size = 0;
    void* writable = nullptr;
    void* readable = nullptr;

    ~Parts()
    {
        if (writable != nullptr)
            ::munmap (writable, size);

        if (readable != nullptr)
            ::munmap (readable, size);

        if (fd >= 0)
            ::close (fd);
    }
};

SealedCopy::SealedCopy (juce::int64 size) : parts (std::make_unique<Parts>())
{
    if (size <= 0)
        return;

    parts->size = static_cast<size_t> (size);
    parts->fd = ::memfd_create ("device-updater-image", MFD_CLOEXEC | MFD_ALLOW_SEALING);

    // On failure no mapping is made, so isAllocated() is false; a descriptor already had is closed
    // by ~Parts.
    if (parts->fd < 0 || ::ftruncate (parts->fd, static_cast<off_t> (size)) != 0)
        return;

    // MAP_SHARED makes the writes land in the memfd itself; with a private mapping the later
    // read-only mapping would not show them.
    const auto mapped = ::mmap (nullptr, parts->size, PROT_READ | PROT_WRITE, MAP_SHARED, parts->fd, 0);
    parts->writable = mapped != MAP_FAILED ? mapped : nullptr;
}

SealedCopy::~SealedCopy() = default;

bool SealedCopy::isAllocated() const noexcept
{
    return parts->writable != nullptr || parts->readable != nullptr;
}

std::uint8_t* SealedCopy::writable() noexcept
{
    return static_cast<std::uint8_t*> (parts->writable);
}

bool SealedCopy::seal()
{
    if (parts->writable == nullptr)
        return false;

    // The write seal needs every writable mapping gone, this process's own included.
    ::munmap (std::exchange (parts->writable, nullptr), parts->size);

    // F_SEAL_SEAL also fixes the set of seals. If this fails, the writable mapping is already
    // gone, so both pointers are null and the bytes can't be reached any more.
    if (::fcntl (parts->fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
        return false;

    const auto mapped = ::mmap (nullptr, parts->size, PROT_READ, MAP_SHARED, parts->fd, 0);
    parts->readable = mapped != MAP_FAILED ? mapped : nullptr;
    return parts->readable != nullptr;
}

const std::uint8_t* SealedCopy::data() const noexcept
{
    return static_cast<const std::uint8_t*> (parts->readable);
}
