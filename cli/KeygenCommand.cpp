/*
 * Makes a signing key pair and writes its halves to two files. The paths are checked first, then
 * the key is generated and its secret half turned into text, encrypted with a password unless the
 * option says otherwise. Both texts go into pending files, which are committed at the end, the
 * secret one first. Passwords and the secret text are wiped from memory once they have been used.
 * A failure at any step is told on the console and ends the command with usageError.
 */
#include "cli/KeygenCommand.h"

#include "cli/Console.h"
#include "cli/ConsoleLanguage.h"
#include "cli/LabelColumn.h"
#include "cli/PasswordPrompt.h"
#include "kit/util/AtomicFile.h"
#include "kit/util/RegularFile.h"
#include "trust/MinisignSecretKey.h"
#include "trust/Sodium.h"
#include "trust/TrustedKeyFolders.h"

namespace
{

using ConsoleLanguage::text;

// Tells the error and yields the exit code in one expression, so a caller can leave with a single
// return.
ExitCode fail (const Console& console, const juce::String& sentence)
{
    console.error (sentence);
    return ExitCode::usageError;
}

/// The password for the new key: typed twice at a terminal, else one line of standard input.
/// Empty when none can be had, after saying why.
std::optional<std::string> newPassword (const Console& console)
{
    auto password = PasswordPrompt::read (text ("cli.keygen.prompt"));

    // No value means that no password could be read at all; an empty one was read but is refused
    // below. The two get different sentences.
    if (! password)
    {
        console.error (text ("cli.keygen.noPasswordInput"));
        return std::nullopt;
    }

    if (password->empty())
    {
        console.error (text ("cli.keygen.emptyPassword"));
        return std::nullopt;
    }

    // Piped input supplies a single line, so a second read is made only when somebody is typing.
    if (PasswordPrompt::inputIsTerminal())
    {
        auto again = PasswordPrompt::read (text ("cli.keygen.promptAgain"));
        // A second read that yields nothing counts as a mismatch. The comparison has to come
        // before the wipe below, which destroys the second text.
        const bool same = again && *again == *password;

        if (again)
            Sodium::wipe (again->data(), again->size());

        if (! same)
        {
            Sodium::wipe (password->data(), password->size());
            console.error (text ("cli.keygen.passwordsDiffer"));
            return std::nullopt;
        }
    }

    // The caller takes over the password and has to wipe it after use.
    return password;
}

} // namespace

ExitCode runKeygenCommand (const Invocation& invocation, const Console& console)
{
    // -p and -s are required: the command line has them (CommandLine::parse).
    const auto publicFile = juce::File::getCurrentWorkingDirectory().getChildFile (invocation.valueOf ("-p", {}));
    // An absolute argument is taken as it stands; a relative one is resolved against the working
    // directory.
    const auto secretFile = juce::File::getCurrentWorkingDirectory().getChildFile (invocation.valueOf ("-s", {}));
    const auto existing = invocation.has ("--force") ? AtomicFile::Existing::replace : AtomicFile::Existing::keep;

    // With one path for both, the two commits at the end would compete for the same name.
    if (publicFile == secretFile)
        return fail (console, text ("cli.keygen.sameFile", { { "file", publicFile.getFullPathName() } }));

    // Said before any password is asked: a key pair is never half replaced.
    for (auto& file : { secretFile, publicFile })
    {
        // Refused with --force too: a folder is never replaced by a key file.
        if (file.isDirectory())
            return fail (console, text ("cli.keygen.folder", { { "file", file.getFullPathName() } }));

        // This matters only with --force, because without it the next check refuses whatever
        // already has the name.
        if (const auto why = RegularFile::whyNotRegular (file); why.isNotEmpty() && existing == AtomicFile::Existing::replace)
            return fail (console, text ("cli.keygen.notRegular", { { "file", file.getFullPathName() }, { "problem", why } }));

        // exists() follows links, so a link whose target is gone reports false. The second test
        // catches such a link, which still occupies the name.
        if (existing == AtomicFile::Existing::keep && (file.exists() || file.isSymbolicLink()))
            return fail (console, text ("cli.keygen.exists", { { "file", file.getFullPathName() } }));
    }

    auto key = MinisignSecretKey::generate();

    if (! key)
        return fail (console, text ("cli.keygen.noRandom"));

    std::string secretText;
    const bool encrypted = ! invocation.has ("--without-password");

    if (encrypted)
    {
        // Asked for after the path checks and the key generation, so nobody types a password for a
        // run that those would have ended.
        auto password = newPassword (console);

        if (! password)
            return ExitCode::usageError;

        auto encryptedText = key->toEncryptedText (*password);
        // Wiped before the result is looked at, so the failing path leaves no password behind
        // either.
        Sodium::wipe (password->data(), password->size());

        if (! encryptedText)
            return fail (console, text ("cli.keygen.notEncrypted"));

        secretText = std::move (*encryptedText);
    }
    else
    {
        secretText = key->toText();
    }

    // Both new files are written whole before either takes its name: an old pair is replaced
    // only by a whole new one.
    const auto publicKey = key->publicKey();
    // The existing mode is handed on here as well, so the pending files follow the same replace or
    // keep choice as the checks above.
    AtomicFile::Pending newSecret (secretFile, AtomicFile::Access::ownerOnly, existing);
    AtomicFile::Pending newPublic (publicFile, AtomicFile::Access::usual, existing);
    const auto publicText = publicKey.toText();
    newSecret.append (secretText.data(), secretText.size());
    newPublic.append (publicText.data(), publicText.size());
    // Both appends are done, so the text is no longer needed. It is wiped in the unencrypted case
    // and the encrypted one alike, and must not be read below this point.
    Sodium::wipe (secretText.data(), secretText.size());

    // Empty without --force, since there is then no old pair to reassure the user about.
    const auto oldPairKept = existing == AtomicFile::Existing::replace ? text ("cli.keygen.oldPairKept") : juce::String();
    const auto notWritten = [&] (const char* sentence, const juce::File& file, const juce::String& problem, const juce::String& kept)
    {
        return fail (console, text (sentence, { { "file", file.getFullPathName() }, { "problem", problem }, { "kept", kept } }));
    };

    // The results of the appends were not looked at; status() tells their failures here. Both
    // files are tested before the first commit, so a failed write of the public key is found while
    // the secret key has not yet taken its name.
    if (newSecret.status().failed())
        return notWritten ("cli.keygen.secretNotWritten", secretFile, newSecret.status().getErrorMessage(), oldPairKept);

    if (newPublic.status().failed())
        return notWritten ("cli.keygen.publicNotWritten", publicFile, newPublic.status().getErrorMessage(), oldPairKept);

    // If this commit fails, the function returns before the public file is committed, so no public
    // key appears without its secret key.
    if (const auto secretWritten = newSecret.commit(); secretWritten.failed())
        return notWritten ("cli.keygen.secretNotWritten", secretFile, secretWritten.getErrorMessage(), oldPairKept);

    if (const auto publicWritten = newPublic.commit(); publicWritten.failed())
    {
        // A secret key without its public key signs what nobody can check. A new name is taken
        // back; a replaced secret key is gone already (only a change under our hands gets here).
        if (existing == AtomicFile::Existing::keep)
            secretFile.deleteFile();

        return notWritten ("cli.keygen.publicNotWritten", publicFile, publicWritten.getErrorMessage(),
                           text (existing == AtomicFile::Existing::keep ? "cli.keygen.newSecretRemoved" : "cli.keygen.secretAlreadyNew"));
    }

    // The labels are translated and differ in width, so the column is worked out from all three,
    // with 16 as the least.
    const auto keyId = text ("cli.label.keyId"), publicLabel = text ("cli.keygen.publicKey"), secretLabel = text ("cli.keygen.secretKey");
    const LabelColumn rows ({ keyId, publicLabel, secretLabel }, 16);

    console.line (rows.row (keyId, publicKey.keyId().toString()));
    console.line (rows.row (publicLabel, publicFile.getFullPathName()));
    console.line (rows.row (secretLabel, text (encrypted ? "cli.keygen.withPassword" : "cli.keygen.withoutPassword",
                                               { { "file", secretFile.getFullPathName() } })));
    console.line (text ("cli.keygen.next", { { "program", Console::programName }, { "secret", secretFile.getFileName() },
                                             { "public", publicFile.getFileName() },
                                             { "folder", TrustedKeyFolders::system().getFullPathName() } }));
    return ExitCode::success;
}
