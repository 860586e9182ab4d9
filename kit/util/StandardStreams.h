#pragma once

/// Makes sure descriptors 0, 1 and 2 are open before the program opens anything of its own.
/// A program started with one of them closed (`prog >&-`, a service manager that gives it
/// none) would otherwise get that number for the next file it opens, and its results or
/// errors would land in that file: a station's log, a device, a lock. Each closed one is
/// opened onto the null device (Linux: /dev/null, read-write; Windows: NUL through the C
/// runtime's descriptors and the process's standard handles). Open ones are left as they are.
///
/// Call it first thing in main, before any other thread or file exists. Linux form:
/// StandardStreamsLinux.cpp; Windows form: StandardStreamsWindows.cpp.
void openClosedStandardStreams() noexcept;
