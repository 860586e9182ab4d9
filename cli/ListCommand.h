#pragma once

#include "cli/Subcommand.h"

/// `list [--all] [--json] [--query-version]`: the connected devices of the known pairs (every
/// HID device with --all), one line or one "device" record each; with --query-version also the
/// version each device of a known pair answers (other devices are never sent the request).
/// ExitCode::noDevice when nothing is listed.
ExitCode runListCommand (const Invocation&, const Console&);
