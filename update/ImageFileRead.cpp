#include "update/ImageFileRead.h"

#include "update/Sha256.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{

constexpr juce::int64 chunkSize = 1 << 20;

/// How far the read has filled the bytes, for the thread that hashes behind it.
class Filling final
{
public:
    void reached (juce::int64 position)
    {
        { const std::lock_guard<std::mutex> lock (mutex); filled = position; }
        changed.notify_one();
    }

    void giveUp()
    {
        { const std::lock_guard<std::mutex> lock (mutex); abandoned = true; }
        changed.notify_one();
    }

    /// Waits until at least `position` bytes are filled; false when the read gave up first.
    bool waitFor (juce::int64 position)
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [&] { return abandoned || filled >= position; });
        return filled >= position;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    juce::int64 filled = 0;
    bool abandoned = false;
};

struct PayloadDigests
{
    juce::String payload, sent;
    juce::int64 payloadBytes = 0;
};

/// Hashes the payload as the read fills it: the sent bytes' digest is taken on the way, when
/// the hash has reached their end.
PayloadDigests hashPayload (const std::uint8_t* bytes, juce::int64 fileSize, Filling& filling, ImageFileRead::Payload payload)
{
    PayloadDigests digests;
    auto& area = payload.area;

    if (area.offset < 0 || area.offset > fileSize || area.size < 0)
        area = { juce::jlimit<juce::int64> (0, fileSize, area.offset), 0 };

    const auto end = area.offset + juce::jmin (area.size, fileSize - area.offset);
    const auto sentEnd = payload.sentBytes > 0 && payload.sentBytes <= end - area.offset ? area.offset + payload.sentBytes : -1;
    Sha256 hash;

    for (auto position = area.offset; position < end;)
    {
        const auto next = juce::jmin (end, position + chunkSize, sentEnd > position ? sentEnd : end);

        if (! filling.waitFor (next))
            return {};

        hash.add (bytes + position, static_cast<size_t> (next - position));
        position = next;

        if (position == sentEnd)
            digests.sent = hash.digestSoFar();
    }

    digests.payloadBytes = end - area.offset;
    digests.payload = hash.finish();
    return digests;
}

} // namespace

ImageFileRead::Result ImageFileRead::of (const juce::String& path, const PayloadOf& payloadOf)
{
    Result result;
    auto file = openFile (path);
    result.problem = file.getReason();

    if (! file.isOpen())
        return result;

    const auto size = file.getSize();
    std::shared_ptr<ImageBytes> bytes = ImageBytes::allocate (size);
    result.readFailed = true;

    if (bytes == nullptr)
        return result;

    auto* dest = bytes->writable();
    Filling filling;
    Blake2b512 whole;
    juce::int64 position = 0;

    const auto readChunk = [&]
    {
        const auto got = file.readAt (position, dest + position, juce::jmin (chunkSize, size - position));

        // A file that shrank since it was opened ends early: it is not read whole.
        if (got <= 0)
            return false;

        whole.add (dest + position, static_cast<size_t> (got));
        position += got;
        filling.reached (position);
        return true;
    };

    // The header first: a file that is no image is not read (nor held) any further.
    const auto headerEnd = juce::jmin (size, headerBytes);

    while (position < headerEnd && readChunk()) {}

    if (position < headerEnd)
        return result;

    const auto payload = payloadOf (dest, headerEnd, size);

    if (! payload.isImage)
    {
        result.readFailed = false;
        result.notAnImage = true;
        return result;
    }

    PayloadDigests digests;
    std::thread hashing ([&] { digests = hashPayload (dest, size, filling, payload); });

    while (position < size && readChunk()) {}

    if (position < size)
        filling.giveUp();

    hashing.join();

    if (position < size || ! bytes->seal())
        return result;

    result.readFailed = false;
    result.fileDigest = whole.finish();
    result.payloadDigest = digests.payload;
    result.payloadBytes = digests.payloadBytes;
    result.sentBytesDigest = digests.sent;
    result.bytes = std::move (bytes);
    return result;
}
