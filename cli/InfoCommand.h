#pragma once

#include "cli/Subcommand.h"

/// `info IMAGE [--json] [--language en|zh-CN|zh-TW]`: what a firmware image holds and what
/// an update with it would send. One "image" record with --json; see the README for its keys.
/// ExitCode::invalidImage when the file is not a firmware image.
ExitCode runInfoCommand (const Invocation&, const Console&);

