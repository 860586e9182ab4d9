/*
 * Sends each request through a replaceable function pointer, kept in an atomic because a swap and
 * a request may come from different threads.
 */
#include "SystemSleep.h"
#include "SystemSleepWindows.h"

#include <atomic>

namespace
{
std::atomic<ExecutionStateFunction> executionState { ::SetThreadExecutionState };
}

void setExecutionStateFunction (ExecutionStateFunction function)
{
    executionState = function != nullptr ? function : ::SetThreadExecutionState;
}

bool allowSystemSleep (bool allow)
{
    executionState.load() (allow ? ES_CONTINUOUS
                                 : ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
    return true;
}
