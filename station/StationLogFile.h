#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

/// A text file that several processes (stations sharing one log) append whole lines to. The file
/// is opened for appending only, so each line lands at the end as the file is at that moment,
/// whatever the others wrote since; every line goes out in one write while this process holds an
/// exclusive lock of the file, so lines never interleave. Linux form: StationLogFileLinux.cpp
/// (O_APPEND, flock); Windows form: StationLogFileWindows.cpp (FILE_APPEND_DATA, LockFileEx).
///
/// Not thread-safe: one thread uses an object; separate objects on one file are as separate
/// processes.
class StationLogFile final
{
public:
    explicit StationLogFile (const juce::File& file);
    ~StationLogFile();

    /// Opens the file for appending, creating it when missing, and, holding the lock, writes
    /// `header` (a whole line with its end) when the file is empty - so of several writers that
    /// open one new file, exactly one writes it, and before any other line. The error when not.
    juce::Result open (const std::string& header);

    /// Appends `line` (a whole line with its end, UTF-8) in one write; the error when not. A
    /// line is in the file whole or not at all: when the write fails part way (the disk is
    /// full), what went out of it is cut off again. Should even that fail, the next line
    /// that is written begins with a line end, so it never continues the part left behind.
    juce::Result append (const std::string& line);

    bool isOpen() const noexcept    { return handle != closed; }

private:
    static constexpr std::intptr_t closed = -1;

    juce::Result failure (const juce::String& reason) const;

    juce::File file;
    std::intptr_t handle = closed;   ///< a descriptor on Linux, a HANDLE on Windows
    bool cutLine = false;            ///< a failed line could not be cut off: the file ends inside it

    JUCE_DECLARE_NON_COPYABLE (StationLogFile)
};
