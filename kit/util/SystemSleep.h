#pragma once

/// Keeps the computer from shutting down or sleeping while device firmware is written.
///
/// false: takes a logind inhibitor lock over the system bus and holds it (what
/// "shutdown:sleep:idle", who "Device Updater", why "Firmware update in progress", which a
/// desktop shows to whoever asks to shut down, mode "block"); true: releases it.
/// Process-wide, thread-safe and idempotent: a second false keeps the one lock, a true without
/// a lock does nothing. Without a system bus or logind (as in a container) nothing happens and
/// nothing is reported. Always returns true.
bool allowSystemSleep (bool allow);
