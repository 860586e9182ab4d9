#pragma once

#include "cli/Subcommand.h"

/// `pack FIRMWARE.raw -o IMAGE.bin --vendor-id ID --product-id ID --manufacturer TEXT
/// --product TEXT --version TEXT [--format 0|2] [--post-update-delay SECONDS]
/// [--notes-en FILE] [--notes-zh-cn FILE] [--notes-zh-tw FILE] [--pad] [--force]`: makes a
/// firmware image of the raw firmware through FirmwareImageWriter and puts it in place in one
/// step (AtomicFile). ExitCode::usageError for a malformed value; ExitCode::packRefused when a
/// field or an input is refused (the sentence names it) or the image cannot be written, and
/// for an existing IMAGE.bin without --force.
ExitCode runPackCommand (const Invocation&, const Console&);

/// The options of `pack`, for the subcommand table.
std::vector<OptionSpec> packOptions();
