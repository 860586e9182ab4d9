#pragma once

/// Keeps the computer from sleeping while device firmware is written.
///
/// false: takes a logind inhibitor lock ("sleep:idle", mode "block") over the system bus and
/// holds it; true: releases it. Process-wide, thread-safe and idempotent: a second false keeps
/// the one lock, a true without a lock does nothing. Without a system bus or logind (as in a
/// container) nothing happens and nothing is reported. Always returns true.
bool allowSystemSleep (bool allow);
