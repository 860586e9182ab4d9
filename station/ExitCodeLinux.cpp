/*
 * Supplies the text meaningOf returns for ExitCode::interrupted on Linux.
 */
#include "station/ExitCode.h"

const char* interruptionMeaning() noexcept
{
    return "interrupted by SIGINT or SIGTERM";
}
