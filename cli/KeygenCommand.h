#pragma once

#include "cli/Subcommand.h"

/// `keygen -p KEY.pub -s KEY.sec [--without-password] [--force]`: a new key pair for signing
/// images, in minisign's format. The secret key is encrypted with a password (asked twice at
/// the terminal, or one line of standard input) unless --without-password; its file is made
/// for its owner alone (0600) and its content is never shown. Neither file is replaced
/// without --force. ExitCode::usageError when an argument, the password or a file to write
/// cannot be used.
ExitCode runKeygenCommand (const Invocation&, const Console&);
