/*
 * Holds the platform-independent part of reading a regular file: ownership of the handle, size
 * bounds and the read loops. Opening goes through openByName and reading through readOnce, which
 * the platform supplies. read and readAll share `position` and move it on, while readAt works from
 * its own offset. Failures are left in `problem`, and in `reason` where a bound was passed.
 */
#include "kit/util/RegularFile.h"

RegularFile::RegularFile (RegularFile&& other) noexcept
    : state (other.state), reason (other.reason), problem (std::move (other.problem)), size (other.size),
      position (other.position), identity (other.identity), handle (other.handle)
{
    // The handle now has one owner: the source is left absent and without a handle, so its
    // destructor does not close it a second time.
    other.state = State::absent;
    other.handle = -1;
}

RegularFile& RegularFile::operator= (RegularFile&& other) noexcept
{
    if (this != &other)
    {
        // The handle held so far is closed before it is overwritten, or it would leak; the
        // self-assignment test keeps this from closing the very handle to be kept.
        close();
        state = other.state;
        reason = other.reason;
        problem = std::move (other.problem);
        size = other.size;
        position = other.position;
        identity = other.identity;
        handle = other.handle;
        other.state = State::absent;
        other.handle = -1;
    }

    return *this;
}

RegularFile::~RegularFile()
{
    close();
}

RegularFile RegularFile::open (const juce::String& path, juce::int64 maxBytes)
{
    if (path.isEmpty())
    {
        RegularFile none;
        none.problem = "it does not exist";
        return none;
    }

    auto file = openByName (path);

    // openByName sets no bound, so the size is judged here. sayLargerThan leaves the state alone,
    // which is why it is set to refused by hand; readAll, by contrast, leaves the file open.
    if (file.isOpen() && file.size > maxBytes)
    {
        file.close();
        file.state = State::refused;
        file.size = 0;
        file.sayLargerThan (maxBytes);
    }

    return file;
}

// Returns a reference to this same object, so the caller has to move it into a value before the
// object goes out of scope.
RegularFile&& RegularFile::refuse (Reason why, const juce::String& phrase)
{
    state = State::refused;
    reason = why;
    problem = phrase;
    return std::move (*this);
}

void RegularFile::sayLargerThan (juce::int64 maxBytes)
{
    reason = Reason::tooLarge;
    problem = "it is larger than " + juce::String (maxBytes) + " bytes";
}

juce::int64 RegularFile::read (void* into, std::size_t bytes)
{
    const auto count = readOnce (position, into, bytes);

    // The end of the file (0) and a failure (-1) leave the position where it was.
    if (count > 0)
        position += count;

    return count;
}

juce::int64 RegularFile::readAt (juce::int64 offset, void* into, juce::int64 count)
{
    if (! isOpen() || offset < 0 || count < 0)
        return -1;

    // Cuts the count to what lies before the opening size without adding offset and count, which
    // could overflow. With size 100, offset 90 and count 20 gives 10, and offset 150 gives 0.
    count = juce::jmin (count, size - juce::jmin (size, offset));
    juce::int64 done = 0;

    while (done < count)
    {
        const auto got = readOnce (offset + done, static_cast<char*> (into) + done, static_cast<std::size_t> (count - done));

        if (got < 0)
            return -1;

        // The file has shrunk since it was opened; the bytes read so far are returned.
        if (got == 0)
            break;

        done += got;
    }

    return done;
}

std::optional<std::string> RegularFile::readAll (std::size_t maxBytes)
{
    if (! isOpen())
        return std::nullopt;

    const auto bound = static_cast<juce::int64> (juce::jmin (maxBytes, static_cast<std::size_t> (anySize)));

    if (size < 0 || size > bound)
    {
        sayLargerThan (bound);
        return std::nullopt;
    }

    // One byte more than the bound is asked for: a file that grew past it is told apart.
    std::string bytes (static_cast<std::size_t> (size) + 1, '\0');
    std::size_t done = 0;

    for (;;)
    {
        // A full buffer means there may be more. With size 10 and maxBytes 15 it starts at 11
        // bytes and grows to 16; if that fills too, the file has passed the bound and is refused.
        if (done == bytes.size())
        {
            if (bytes.size() > maxBytes)
            {
                sayLargerThan (bound);
                return std::nullopt;
            }

            bytes.resize (juce::jmin (maxBytes + 1, bytes.size() * 2));
        }

        const auto count = read (bytes.data() + done, bytes.size() - done);

        if (count < 0)
            return std::nullopt;

        if (count == 0)
            break;

        done += static_cast<std::size_t> (count);
    }

    // Drops the unused tail, so the string holds just the bytes read, even when the file shrank.
    bytes.resize (done);
    return bytes;
}
