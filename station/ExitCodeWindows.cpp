#include "station/ExitCode.h"

// The console control handler's events (SignalWatcherWindows.cpp): Ctrl+C interrupts, Ctrl+Break
// and the console closing terminate. (Logoff and shutdown are never told to this program: Windows
// sends them to no console program that loads user32, and the message loop does.)
const char* interruptionMeaning() noexcept
{
    return "interrupted by Ctrl+C, Ctrl+Break or the closing of the console";
}
