#pragma once

#include "cli/Subcommand.h"

/// `verify IMAGE [--trusted-key KEY.pub]`: checks IMAGE.minisig against the image's bytes and
/// the trusted keys (the standard folders, TrustedKeyFolders, and the file given). Prints
/// "Signed by <trusted comment>" and the key id, or ends with ExitCode::signatureRefused and
/// the reason: not signed, a key that is not trusted, a signature that is malformed, of the
/// refused legacy kind or does not verify. ExitCode::invalidImage when the image cannot be
/// read, ExitCode::usageError when the key file given cannot be used. A key file in the
/// folders that cannot be used is named on standard error, and the others are used.
ExitCode runVerifyCommand (const Invocation&, const Console&);
