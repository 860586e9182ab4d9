#pragma once

#include <windows.h>

/// The function allowSystemSleep passes its execution-state requests to. Tests put one of
/// their own in its place to see the requests; nullptr puts the system's back.
using ExecutionStateFunction = EXECUTION_STATE (WINAPI*) (EXECUTION_STATE);
void setExecutionStateFunction (ExecutionStateFunction function);
