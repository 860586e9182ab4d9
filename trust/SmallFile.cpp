/*
 * Opens a file through RegularFile and turns the outcome into a state, the bytes or a reason.
 */
#include "trust/SmallFile.h"

#include "kit/util/RegularFile.h"

SmallFile SmallFile::read (const juce::File& file, size_t maxBytes)
{
    SmallFile result;
    auto opened = RegularFile::open (file);

    if (opened.getState() == RegularFile::State::absent)
        return result;

    if (opened.isOpen())
    {
        if (auto bytes = opened.readAll (maxBytes))
        {
            result.state = State::read;
            result.bytes = std::move (*bytes);
            return result;
        }
    }

    // Reached when the open failed and when readAll() gave no bytes.
    result.state = State::unreadable;
    result.problem = opened.getProblem();
    return result;
}
