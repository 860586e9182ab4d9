#pragma once

#include "cli/Subcommand.h"

/// `watch [--json]`: the connected devices of the known pairs first ("present"), then every
/// arrival and removal as it happens ("arrived", "removed"), one line or record each, until
/// SIGINT, SIGTERM, SIGHUP or the console's closing (Windows), which end it with
/// ExitCode::success; so does a result stream that can no longer be written (its reader has
/// gone: `watch | head -3`), at the first line that fails.
///
/// Runs a message loop on the calling thread (it makes the MessageManager when there is none).
/// After every notification of the USB watcher the devices are listed again and compared with
/// the list before, so a change that the watcher reports twice (libusb and udev) prints once.
ExitCode runWatchCommand (const Invocation&, const Console&);
