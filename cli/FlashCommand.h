#pragma once

#include "cli/Subcommand.h"

/// `flash IMAGE [--device PATH] [--wait[=SECONDS]] [--json]`: writes the image into the device
/// it names, waits the image's post-update delay and ends with the verdict's exit code.
///
/// The device is the one match of the update engine's search; several matches are refused
/// (ExitCode::severalDevices, listed) unless --device names one of them. With --wait the
/// command waits for the device to be connected (forever, or SECONDS), woken by the USB
/// watcher. SIGINT while reports are written first warns; a second SIGINT (or SIGTERM) stops
/// the transfer between two reports and ends with ExitCode::interrupted. Runs a message loop
/// on the calling thread. The NDJSON records are described in the README.
ExitCode runFlashCommand (const Invocation&, const Console&);
