#pragma once

#include "trust/MinisignPublicKey.h"

#include <juce_core/juce_core.h>

#include <vector>

/// The public keys whose signatures this program trusts: every `*.pub` file of the given
/// folders (which ImageTrust chooses) and the files named one by one (the console
/// program's --trusted-key). A file that cannot be read or is not a minisign public key is
/// kept as a problem, never skipped in silence; so is a folder that is there but cannot be
/// read. A folder that does not exist is no problem (most systems have none).
class TrustedKeys final
{
public:
    struct Key
    {
        MinisignPublicKey key;
        juce::File file;    ///< where it was read; empty for a key added by the program
    };

    struct Problem
    {
        juce::File file;
        juce::String reason;    ///< a phrase: "it is a folder", "the key line is wrong: ..."
        bool namedByUser = false;   ///< one of the files given one by one (not found in a folder)
    };

    /// Reads the folders (each one's `*.pub` in the order of their names), then the files.
    static TrustedKeys load (const std::vector<juce::File>& folders, const juce::Array<juce::File>& files = {});

    void add (const MinisignPublicKey& key, const juce::File& file = {});

    const std::vector<Key>& keys() const noexcept            { return trusted; }
    const std::vector<Problem>& problems() const noexcept    { return troubles; }

    /// The keys with this id (normally one; two files may hold the same key).
    std::vector<const Key*> withId (const MinisignKeyId& keyId) const;

    /// A public key file is no larger than this.
    static constexpr size_t maxKeyFileSize = 4096;

private:
    void readFile (const juce::File& file, bool namedByUser);

    std::vector<Key> trusted;
    std::vector<Problem> troubles;
};
