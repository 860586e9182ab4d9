#pragma once

#include "cli/Subcommand.h"

/// `station IMAGE [--log FILE.csv] [--no-verify] [--allow-older] [--reinstall] [--json]`: a
/// production bench. Waits for devices that fit the image and writes each one once as it
/// arrives (several side by side, each as `flash` writes one, with the check of its version
/// afterwards); a unit is written again only after it has been unplugged. A unit is known by
/// its USB port, else its serial, else its node, so one that restarts at another node after
/// its update is not written twice. A unit that already reports the image's version is not
/// written (up_to_date) unless --reinstall. Each result is one line on standard output (with
/// --json, the NDJSON records of `flash --all`) and, with --log, one CSV line (StationLog).
///
/// Arrivals wake it through the USB watcher; a look every second catches what the watcher
/// cannot report. The first SIGINT stops taking devices and ends the station once the updates
/// in progress have ended; a second one (or SIGTERM) stops them too. The exit code is the worst
/// result of the run (worseOf), 0 when every device succeeded or none came. Runs a message loop
/// on the calling thread.
ExitCode runStationCommand (const Invocation&, const Console&);
