#include "station/ExitCode.h"

// The console control handler's events (SignalWatcherWindows.cpp): Ctrl+C interrupts, Ctrl+Break
// and the console closing (logoff, shutdown) terminate.
const char* interruptionMeaning() noexcept
{
    return "interrupted by Ctrl+C, Ctrl+Break or the closing of the console";
}
