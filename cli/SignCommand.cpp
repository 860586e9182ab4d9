#include "cli/SignCommand.h"

#include "cli/Console.h"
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

/// minisign's limit on the trusted comment, with room for its prefix.
constexpr int maxTrustedCommentBytes = 8000;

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
    const auto whatToGive = "; give the secret key file that keygen or minisign -G wrote (-s KEY.sec).";
    auto content = SmallFile::read (file, MinisignSecretKey::maxFileSize);

    if (content.state == SmallFile::State::absent)
    {
        console.error ("the secret key file " + name + " does not exist" + whatToGive);
        return std::nullopt;
    }

    if (content.state == SmallFile::State::unreadable)
    {
        console.error ("the secret key file " + name + " cannot be read: " + content.problem + "; check its name and permissions.");
        return std::nullopt;
    }

    const auto inspected = MinisignSecretKey::inspect (content.bytes);

    if (! inspected.wellFormed)
    {
        Sodium::wipe (content.bytes.data(), content.bytes.size());
        console.error (name + " is not a minisign secret key: " + inspected.problem + whatToGive);
        return std::nullopt;
    }

    std::string password;

    if (inspected.encrypted)
    {
        auto typed = PasswordPrompt::read ("Password for " + file.getFileName() + ": ");

        if (! typed)
        {
            Sodium::wipe (content.bytes.data(), content.bytes.size());
            console.error ("the secret key " + name + " is encrypted and no password came from standard input; "
                           "give the password as one line there.");
            return std::nullopt;
        }

        password = std::move (*typed);
    }

    auto loaded = MinisignSecretKey::load (content.bytes, password);
    Sodium::wipe (content.bytes.data(), content.bytes.size());
    Sodium::wipe (password.data(), password.size());

    switch (loaded.problem)
    {
        case MinisignSecretKey::LoadProblem::none:
            break;

        case MinisignSecretKey::LoadProblem::wrongPassword:
            console.error ("the password for " + name + " is wrong; run sign again with the password the key was made with.");
            return std::nullopt;

        case MinisignSecretKey::LoadProblem::keyDerivationFailed:
            console.error ("the secret key " + name + " cannot be decrypted: " + loaded.reason + "; close other programs and run sign again.");
            return std::nullopt;

        case MinisignSecretKey::LoadProblem::damaged:
            console.error ("the secret key " + name + " cannot be used: " + loaded.reason + "; restore it from a copy.");
            return std::nullopt;

        case MinisignSecretKey::LoadProblem::malformed:
            console.error (name + " is not a minisign secret key: " + loaded.reason + whatToGive);
            return std::nullopt;
    }

    return std::move (loaded.key);
}

/// minisign's default: when, which file, and that the file's hash is what is signed.
std::string defaultTrustedComment (const juce::File& image)
{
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

        if (comment.containsAnyOf ("\r\n"))
            return fail (console, "the trusted comment (-t) must be one line; give it without line breaks.");

        trustedComment = comment.toStdString();

        if (trustedComment.size() > static_cast<size_t> (maxTrustedCommentBytes))
            return fail (console, "the trusted comment (-t) is longer than " + juce::String (maxTrustedCommentBytes)
                                  + " bytes; give a shorter one.");
    }

    const auto image = juce::File::getCurrentWorkingDirectory().getChildFile (argument);

    // The image is read first: no password is asked for a file that cannot be signed.
    juce::String whyNot;
    const auto prehash = Blake2b512::ofFile (image, &whyNot, FirmwareImageWriter::maxFileBytes);

    if (! prehash)
        return fail (console, argument + " cannot be signed: " + whyNot + "; check the path.", ExitCode::invalidImage);

    const auto keyFile = juce::File::getCurrentWorkingDirectory().getChildFile (invocation.valueOf ("-s", {}));
    const auto signatureFile = ImageSignature::signatureFileOf (image);

    if (const auto keyIdentity = RegularFile::identityOf (keyFile); keyIdentity && keyIdentity == RegularFile::identityOf (signatureFile))
        return fail (console, "the secret key file " + keyFile.getFullPathName() + " is where the signature would go; "
                              "keep the secret key apart from the image.");

    auto key = loadSecretKey (keyFile, console);

    if (! key)
        return ExitCode::usageError;

    if (! invocation.has ("-t"))
        trustedComment = defaultTrustedComment (image);

    const auto signature = MinisignSignature::create (*key, *prehash, trustedComment);

    // The signature is checked before it is written: a key whose halves do not belong together signs nothing.
    if (signature.verify (key->publicKey(), *prehash) != MinisignSignature::Check::valid)
        return fail (console, "the secret key made a signature that does not verify; make a new key pair with keygen.");

    const auto written = AtomicFile::write (signatureFile, signature.toText(), AtomicFile::Access::usual, AtomicFile::Existing::replace);

    if (written.failed())
        return fail (console, "the signature cannot be written to " + signatureFile.getFullPathName() + ": "
                              + written.getErrorMessage() + "; sign a copy of the image in a folder you can write to.");

    const auto row = [&console] (const juce::String& label, const juce::String& value)
    {
        console.line ((label + ":").paddedRight (' ', 18) + value);
    };

    row ("signature", signatureFile.getFullPathName());
    row ("key id", key->keyId().toString());
    row ("trusted comment", signature.trustedComment().replace ("\t", " "));
    return ExitCode::success;
}
