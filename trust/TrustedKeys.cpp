/*
 * Gathers public keys into one list and whatever went wrong into another. load() checks each
 * folder, then hands its key files, and after them the files named singly, to readFile(), which
 * adds one entry to one of the two lists. A bad file or folder therefore does not stop the others
 * from loading.
 */
#include "trust/TrustedKeys.h"

#include "trust/SmallFile.h"

TrustedKeys TrustedKeys::load (const std::vector<juce::File>& folders, const juce::Array<juce::File>& files)
{
    TrustedKeys result;

    for (auto& folder : folders)
    {
        if (! folder.exists())
        {
            // A link whose target is missing also fails exists(); unlike a folder that is simply
            // not there, it is reported.
            if (folder.isSymbolicLink())
                result.troubles.push_back ({ folder, "the folder is a link to nothing", false });

            continue;
        }

        if (! folder.isDirectory())
        {
            result.troubles.push_back ({ folder, "it is not a folder", false });
            continue;
        }

        if (! folder.hasReadAccess())
        {
            result.troubles.push_back ({ folder, "the folder cannot be read (no permission)", false });
            continue;
        }

        // Directories are asked for as well, so that a folder called x.pub reaches readFile()
        // instead of being passed over.
        auto keyFiles = folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*.pub");
        std::sort (keyFiles.begin(), keyFiles.end(),
                   [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });

        for (auto& file : keyFiles)
            result.readFile (file, false);
    }

    for (auto& file : files)
        result.readFile (file, true);

    return result;
}

void TrustedKeys::add (const MinisignPublicKey& key, const juce::File& file)
{
    trusted.push_back ({ key, file });
}

std::vector<const TrustedKeys::Key*> TrustedKeys::withId (const MinisignKeyId& keyId) const
{
    // The pointers lead into `trusted`: a later add() may move its elements and leave them
    // dangling.
    std::vector<const Key*> found;

    for (auto& key : trusted)
        if (key.key.keyId() == keyId)
            found.push_back (&key);

    return found;
}

void TrustedKeys::readFile (const juce::File& file, bool namedByUser)
{
    const auto content = SmallFile::read (file, maxKeyFileSize);

    if (content.state == SmallFile::State::absent)
    {
        // A file found in a folder can end here too, if it is deleted between the listing and the
        // read.
        troubles.push_back ({ file, "it does not exist", namedByUser });
        return;
    }

    if (content.state == SmallFile::State::unreadable)
    {
        troubles.push_back ({ file, content.problem, namedByUser });
        return;
    }

    auto parsed = MinisignPublicKey::parse (content.bytes);

    if (! parsed.key)
    {
        troubles.push_back ({ file, "it is not a minisign public key: " + parsed.problem, namedByUser });
        return;
    }

    trusted.push_back ({ *parsed.key, file });
}
