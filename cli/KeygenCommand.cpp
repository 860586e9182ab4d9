#include "cli/KeygenCommand.h"

#include "cli/Console.h"
#include "cli/PasswordPrompt.h"
#include "kit/util/AtomicFile.h"
#include "kit/util/RegularFile.h"
#include "trust/MinisignSecretKey.h"
#include "trust/Sodium.h"
#include "trust/TrustedKeyFolders.h"

namespace
{

ExitCode fail (const Console& console, const juce::String& sentence)
{
    console.error (sentence);
    return ExitCode::usageError;
}

/// The password for the new key: typed twice at a terminal, else one line of standard input.
/// Empty when none can be had, after saying why.
std::optional<std::string> newPassword (const Console& console)
{
    const auto noPassword = "; or give --without-password to store the secret key unencrypted (only for a key that "
                            "nobody else can read, such as a build server's)";

    auto password = PasswordPrompt::read ("Password for the new secret key: ");

    if (! password)
    {
        console.error (juce::String ("no password came from standard input; give it as one line there") + noPassword + ".");
        return std::nullopt;
    }

    if (password->empty())
    {
        console.error (juce::String ("an empty password protects nothing; type a password") + noPassword + ".");
        return std::nullopt;
    }

    if (PasswordPrompt::inputIsTerminal())
    {
        auto again = PasswordPrompt::read ("The same password again: ");
        const bool same = again && *again == *password;

        if (again)
            Sodium::wipe (again->data(), again->size());

        if (! same)
        {
            Sodium::wipe (password->data(), password->size());
            console.error ("the two passwords differ; run keygen again and type the same password twice.");
            return std::nullopt;
        }
    }

    return password;
}

} // namespace

ExitCode runKeygenCommand (const Invocation& invocation, const Console& console)
{
    // -p and -s are required: the command line has them (CommandLine::parse).
    const auto publicFile = juce::File::getCurrentWorkingDirectory().getChildFile (invocation.valueOf ("-p", {}));
    const auto secretFile = juce::File::getCurrentWorkingDirectory().getChildFile (invocation.valueOf ("-s", {}));
    const auto existing = invocation.has ("--force") ? AtomicFile::Existing::replace : AtomicFile::Existing::keep;

    if (publicFile == secretFile)
        return fail (console, "-p and -s name the same file " + publicFile.getFullPathName()
                              + "; give two names, such as KEY.pub and KEY.sec.");

    // Said before any password is asked: a key pair is never half replaced.
    for (auto& file : { secretFile, publicFile })
    {
        if (file.isDirectory())
            return fail (console, file.getFullPathName() + " is a folder; give a file name for the key.");

        if (const auto why = RegularFile::whyNotRegular (file); why.isNotEmpty() && existing == AtomicFile::Existing::replace)
            return fail (console, file.getFullPathName() + " cannot be replaced: " + why + ", not a key file; give a file name for the key.");

        if (existing == AtomicFile::Existing::keep && (file.exists() || file.isSymbolicLink()))
            return fail (console, file.getFullPathName() + " exists; give another name, or --force to replace it "
                                  "(images signed with the old key then need the old public key to be checked).");
    }

    auto key = MinisignSecretKey::generate();

    if (! key)
        return fail (console, "no key pair can be made: libsodium cannot be started (the system gives no random numbers).");

    std::string secretText;
    const bool encrypted = ! invocation.has ("--without-password");

    if (encrypted)
    {
        auto password = newPassword (console);

        if (! password)
            return ExitCode::usageError;

        auto text = key->toEncryptedText (*password);
        Sodium::wipe (password->data(), password->size());

        if (! text)
            return fail (console, "the secret key cannot be encrypted: deriving the key from the password failed (it needs "
                                  "1 GiB of memory); close other programs and run keygen again.");

        secretText = std::move (*text);
    }
    else
    {
        secretText = key->toText();
    }

    // Both new files are written whole before either takes its name: an old pair is replaced
    // only by a whole new one.
    const auto publicKey = key->publicKey();
    AtomicFile::Pending newSecret (secretFile, AtomicFile::Access::ownerOnly, existing);
    AtomicFile::Pending newPublic (publicFile, AtomicFile::Access::usual, existing);
    const auto publicText = publicKey.toText();
    newSecret.append (secretText.data(), secretText.size());
    newPublic.append (publicText.data(), publicText.size());
    Sodium::wipe (secretText.data(), secretText.size());

    const auto oldPairKept = juce::String (existing == AtomicFile::Existing::replace ? " (an existing key pair was left as it was)" : "");

    if (newSecret.status().failed())
        return fail (console, "the secret key cannot be written to " + secretFile.getFullPathName() + ": "
                              + newSecret.status().getErrorMessage() + oldPairKept + "; give a file in a folder you can write to.");

    if (newPublic.status().failed())
        return fail (console, "the public key cannot be written to " + publicFile.getFullPathName() + ": "
                              + newPublic.status().getErrorMessage() + oldPairKept + "; give a file in a folder you can write to.");

    if (const auto secretWritten = newSecret.commit(); secretWritten.failed())
        return fail (console, "the secret key cannot be written to " + secretFile.getFullPathName() + ": "
                              + secretWritten.getErrorMessage() + oldPairKept + "; give a file in a folder you can write to.");

    if (const auto publicWritten = newPublic.commit(); publicWritten.failed())
    {
        // A secret key without its public key signs what nobody can check. A new name is taken
        // back; a replaced secret key is gone already (only a change under our hands gets here).
        if (existing == AtomicFile::Existing::keep)
            secretFile.deleteFile();

        return fail (console, "the public key cannot be written to " + publicFile.getFullPathName() + ": "
                              + publicWritten.getErrorMessage()
                              + (existing == AtomicFile::Existing::keep ? " (the new secret key was removed again)"
                                                                        : " (the secret key is already the new one: make a new pair)")
                              + "; give a file in a folder you can write to.");
    }

    const auto row = [&console] (const juce::String& label, const juce::String& value)
    {
        console.line ((label + ":").paddedRight (' ', 16) + value);
    };

    row ("key id", publicKey.keyId().toString());
    row ("public key", publicFile.getFullPathName());
    row ("secret key", secretFile.getFullPathName()
                       + (encrypted ? " (encrypted with the password; keep it secret)"
                                    : " (not encrypted: only its owner may read it; keep it secret)"));
    console.line ("Sign an image with '" + juce::String (Console::programName) + " sign IMAGE -s " + secretFile.getFileName()
                  + "'; the machines that write it trust the key once " + publicFile.getFileName() + " is in "
                  + TrustedKeyFolders::system().getFullPathName() + ".");
    return ExitCode::success;
}
