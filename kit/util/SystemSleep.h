#pragma once

/// Keeps the computer from shutting down or sleeping while device firmware is written.
///
/// Linux (SystemSleepLinux.cpp): false takes a logind inhibitor lock over the system bus and
/// holds it (what "shutdown:sleep:idle", who "Device Updater", why "Firmware update in
/// progress", which a desktop shows to whoever asks to shut down, mode "block"); true releases
/// it. Process-wide, thread-safe and idempotent: a second false keeps the one lock, a true
/// without a lock does nothing. Without a system bus or logind (as in a container) nothing
/// happens and nothing is reported.
///
/// Windows (SystemSleepWindows.cpp): false asks SetThreadExecutionState for
/// ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED, true for ES_CONTINUOUS alone,
/// which ends that request. The request belongs to the calling thread: a thread clears its
/// own request.
///
/// Always returns true.
bool allowSystemSleep (bool allow);
