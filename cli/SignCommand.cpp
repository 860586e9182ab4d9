/*
 * Signs a firmware image with a minisign secret key and writes the signature file that belongs to
 * it. The cheap checks come first: the comment, then the image's hash, then whether the key file
 * is the output file. Only after these is the key loaded, which may ask for a password. The new
 * signature is verified against the key's own public half before it replaces an existing file.
 * Failures print one sentence and end the command with an exit code.
 */
#include "cli/SignCommand.h"

#include "cli/Console.h"
#include "cli/ConsoleLanguage.h"
#include "cli/LabelColumn.h"
#include "cli/PasswordPrompt.h"
#include "kit/util/AtomicFile.h"
#include "kit/util/RegularFile.h"
#include "trust/Blake2b512.h"
#include "trust/ImageSignature.h"
#include "trust/MinisignSecretKey.h"
#include "trust/MinisignSignature.h"
#include "trust/SmallFile.h"
#include "trust/Sodium.h"
#include "update/FirmwareImageWriter.h"

#include <ctime>

namespace
{

using ConsoleLanguage::text;

/// minisign's limit on the trusted comment, with room for its prefix.
constexpr int maxTrustedCommentBytes = 8000;

// Lets a check report and return in one statement; the default code suits faults in what the user
// supplied.
ExitCode fail (const Console& console, const juce::String& sentence, ExitCode code = ExitCode::usageError)
{
    console.error (sentence);
    return code;
}

/// The secret key in the file, decrypted with the password when it is encrypted; nothing after
/// telling the console why not.
std::optional<MinisignSecretKey> loadSecretKey (const juce::File& file, const Console& console)
{
    const auto name = file.getFullPathName();
    auto content = SmallFile::read (file, MinisignSecretKey::maxFileSize);

    if (content.state == SmallFile::State::absent)
    {
        console.error (text ("cli.sign.keyMissing", { { "file", name } }));
        return std::nullopt;
    }

    if (content.state == SmallFile::State::unreadable)
    {
        console.error (text ("cli.sign.keyUnreadable", { { "file", name }, { "problem", content.problem } }));
        return std::nullopt;
    }

    // inspect() needs no password, so a file that is not a secret key is refused before the user
    // is asked for one.
    const auto inspected = MinisignSecretKey::inspect (content.bytes);

    if (! inspected.wellFormed)
    {
        // From here on content holds key material, so each way out of this function wipes it
        // first.
        Sodium::wipe (content.bytes.data(), content.bytes.size());
        console.error (text ("cli.sign.notSecretKey", { { "file", name }, { "problem", inspected.problem } }));
        return std::nullopt;
    }

    std::string password;

    // For an unencrypted key the password stays empty and no prompt appears, so scripts need not
    // supply a line.
    if (inspected.encrypted)
    {
        auto typed = PasswordPrompt::read (text ("cli.sign.prompt", { { "file", file.getFileName() } }));

        // Nothing means the input ended before a line. An empty line is a password like others and
        // goes on to load().
        if (! typed)
        {
            Sodium::wipe (content.bytes.data(), content.bytes.size());
            console.error (text ("cli.sign.noPassword", { { "file", name } }));
            return std::nullopt;
        }

        password = std::move (*typed);
    }

    auto loaded = MinisignSecretKey::load (content.bytes, password);
    // Both secrets are wiped before the switch, so the failure cases below need no wiping of their
    // own.
    Sodium::wipe (content.bytes.data(), content.bytes.size());
    Sodium::wipe (password.data(), password.size());

    switch (loaded.problem)
    {
        case MinisignSecretKey::LoadProblem::none:
            break;

        case MinisignSecretKey::LoadProblem::wrongPassword:
            console.error (text ("cli.sign.wrongPassword", { { "file", name } }));
            return std::nullopt;

        case MinisignSecretKey::LoadProblem::keyDerivationFailed:
            console.error (text ("cli.sign.cannotDecrypt", { { "file", name }, { "problem", loaded.reason } }));
            return std::nullopt;

        case MinisignSecretKey::LoadProblem::damaged:
            console.error (text ("cli.sign.damaged", { { "file", name }, { "problem", loaded.reason } }));
            return std::nullopt;

        case MinisignSecretKey::LoadProblem::malformed:
            console.error (text ("cli.sign.notSecretKey", { { "file", name }, { "problem", loaded.reason } }));
            return std::nullopt;
    }

    // A member of a local is not moved implicitly on return, so std::move is needed to avoid
    // copying the key.
    return std::move (loaded.key);
}

/// minisign's default: when, which file, and that the file's hash is what is signed.
std::string defaultTrustedComment (const juce::File& image)
{
    // The fields are separated by tabs, as in "timestamp:1700000000", "file:fw.bin", "hashed".
    // Only the file's name goes in, not its folder.
    return "timestamp:" + std::to_string (static_cast<long long> (std::time (nullptr))) + "\tfile:"
           + image.getFileName().toStdString() + "\thashed";
}

} // namespace

ExitCode runSignCommand (const Invocation& invocation, const Console& console)
{
    const auto argument = invocation.arguments[0];

    // -s is required: the command line has it (CommandLine::parse).
    std::string trustedComment;

    if (invocation.has ("-t"))
    {
        const auto comment = invocation.valueOf ("-t", {});

        // The trusted comment is one line of the signature file, so a line break inside it would
        // break the format.
        if (comment.containsAnyOf ("\r\n"))
            return fail (console, text ("cli.sign.commentLines"));

        trustedComment = comment.toStdString();

        // The limit applies to UTF-8 bytes, not characters: 4001 letters "é" take 8002 bytes and
        // are refused.
        if (trustedComment.size() > static_cast<size_t> (maxTrustedCommentBytes))
            return fail (console, text ("cli.sign.commentLong", { { "bytes", juce::String (maxTrustedCommentBytes) } }));
    }

    const auto image = juce::File::getCurrentWorkingDirectory().getChildFile (argument);

    // The image is read first: no password is asked for a file that cannot be signed.
    juce::String whyNot;
    // Only the hash is kept, and it serves for both signing and verifying, so the two steps work
    // on the same content even if the file changes meanwhile.
    const auto prehash = Blake2b512::ofFile (image, &whyNot, FirmwareImageWriter::maxFileBytes);

    if (! prehash)
        return fail (console, text ("cli.sign.imageUnreadable", { { "file", argument }, { "problem", whyNot } }), ExitCode::invalidImage);

    const auto keyFile = juce::File::getCurrentWorkingDirectory().getChildFile (invocation.valueOf ("-s", {}));
    const auto signatureFile = ImageSignature::signatureFileOf (image);

    // Writing the signature replaces its target, so a key file in that place would be lost.
    // Identities are compared instead of path texts. When the key file has no identity the test is
    // skipped, and loadSecretKey reports what is wrong with it.
    if (const auto keyIdentity = RegularFile::identityOf (keyFile); keyIdentity && keyIdentity == RegularFile::identityOf (signatureFile))
        return fail (console, text ("cli.sign.keyIsSignature", { { "file", keyFile.getFullPathName() } }));

    auto key = loadSecretKey (keyFile, console);

    // loadSecretKey has already printed the reason, so only the code is returned.
    if (! key)
        return ExitCode::usageError;

    // Built after the password has been typed, so the timestamp is close to the moment of signing
    // and not to the start of the command.
    if (! invocation.has ("-t"))
        trustedComment = defaultTrustedComment (image);

    const auto signature = MinisignSignature::create (*key, *prehash, trustedComment);

    // The signature is checked before it is written: a key whose halves do not belong together signs nothing.
    if (signature.verify (key->publicKey(), *prehash) != MinisignSignature::Check::valid)
        return fail (console, text ("cli.sign.notVerifying"));

    // An older signature of the same image is replaced without asking.
    const auto written = AtomicFile::write (signatureFile, signature.toText(), AtomicFile::Access::usual, AtomicFile::Existing::replace);

    if (written.failed())
        return fail (console, text ("cli.sign.notWritten", { { "file", signatureFile.getFullPathName() }, { "problem", written.getErrorMessage() } }));

    const auto signatureLabel = text ("cli.label.signature"), keyId = text ("cli.label.keyId"), comment = text ("cli.sign.trustedComment");
    const LabelColumn rows ({ signatureLabel, keyId, comment }, 18);

    console.line (rows.row (signatureLabel, signatureFile.getFullPathName()));
    console.line (rows.row (keyId, key->keyId().toString()));
    // Tabs become spaces for display only; the signature file already written keeps them, as they
    // are part of the signed comment.
    console.line (rows.row (comment, signature.trustedComment().replace ("\t", " ")));
    return ExitCode::success;
}
