#pragma once

/// Where this build put the programs and files that a test or benchmark program runs or reads,
/// given by CMake (du_build_paths) in a small generated source of that program's own. Only that
/// source holds the build folder's name: the program's other sources compile alike in every
/// checkout, and a checkout elsewhere takes their objects from the compiler cache.
/// A program that uses a path CMake did not give it does not link.
namespace buildpaths
{
extern const char* const cliProgram;      ///< the console program
extern const char* const hidsimPreload;   ///< the simulated hidapi to preload (LD_PRELOAD value)
extern const char* const umockdevFolder;  ///< the emulated devices' recordings
extern const char* const windowProgram;   ///< the window program
extern const char* const bareWindow;      ///< a bare JUCE window, to compare start-up with
} // namespace buildpaths
