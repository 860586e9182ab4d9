#include "kit/util/RegularFile.h"

RegularFile::RegularFile (RegularFile&& other) noexcept
    : state (other.state), problem (std::move (other.problem)), size (other.size), identity (other.identity), handle (other.handle)
{
    other.state = State::absent;
    other.handle = -1;
}

RegularFile& RegularFile::operator= (RegularFile&& other) noexcept
{
    if (this != &other)
    {
        close();
        state = other.state;
        problem = std::move (other.problem);
        size = other.size;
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

std::optional<std::string> RegularFile::readAll (std::size_t maxBytes)
{
    if (! isOpen())
        return std::nullopt;

    if (size < 0 || static_cast<juce::uint64> (size) > maxBytes)
    {
        problem = "it is larger than " + juce::String (static_cast<juce::int64> (maxBytes)) + " bytes";
        return std::nullopt;
    }

    // One byte more than the bound is asked for: a file that grew past it is told apart.
    std::string bytes (static_cast<std::size_t> (size) + 1, '\0');
    std::size_t done = 0;

    for (;;)
    {
        if (done == bytes.size())
        {
            if (bytes.size() > maxBytes)
            {
                problem = "it is larger than " + juce::String (static_cast<juce::int64> (maxBytes)) + " bytes";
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

    bytes.resize (done);
    return bytes;
}
