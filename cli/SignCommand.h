#pragma once

#include "cli/Subcommand.h"

/// `sign IMAGE -s KEY.sec [-t TRUSTED_COMMENT]`: writes IMAGE.minisig beside the image (whole
/// or not at all; an existing signature is replaced), a prehashed signature as `minisign -S`
/// makes it. The trusted comment, which the signature covers and the window and `verify` show
/// as the signer, is by default minisign's "timestamp:<seconds>\tfile:<name>\thashed". The
/// password of an encrypted key is asked as keygen asks it (once). ExitCode::invalidImage when
/// the image cannot be read; ExitCode::usageError when the key, its password, the comment or
/// the signature file cannot be used.
ExitCode runSignCommand (const Invocation&, const Console&);
