#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/**
    A station's set-up as a production line writes it once, for the console station and the
    station window alike, so that an operator never chooses the image, the keys or the log.

    The file is UTF-8 text, one `key = value` a line; blank lines and lines whose first
    character other than a space is `#` are skipped (a `#` inside a value is part of it):

        image = firmware.bin          # a path, relative to the profile's folder, or absolute
        trusted-key = line.pub        # repeatable; relative as image
        require-signature = yes       # yes or no (default no)
        log = results.csv             # the CSV of results; relative as image
        slot.3 = 1-2.1                # repeatable: the name of the unit at a USB port
        only-slots = yes              # yes: write only the ports named by slot. lines
        reinstall = no                # yes: write units that already report the image's version
        allow-older = no              # yes: write an image older than a unit's firmware
        settle = 5                    # seconds a unit may take to open after it arrives (0 to 600)

    `image` is required; every other key may be left out. A key other than these, a line
    without `=`, a key given twice (but trusted-key and slot.NAME), a slot name or port given
    twice, an empty value, a value with a control character, a yes/no key with another value,
    a file that is not valid UTF-8, is not a regular file or is larger than maxFileBytes: each
    refuses the whole profile with a sentence that names the line and what to do.

    Window-free; any thread.
*/
struct StationProfile
{
    /// A name and the USB port it stands for ("3", "1-2.1").
    struct Slot
    {
        juce::String name;
        juce::String port;
    };

    juce::File image;
    juce::Array<juce::File> trustedKeys;
    bool requireSignature = false;
    std::optional<juce::File> log;
    std::vector<Slot> slots;   ///< in the order the profile names them
    bool onlySlots = false;
    bool reinstall = false;
    bool allowOlder = false;
    int settleSeconds = 0;

    static constexpr juce::int64 maxFileBytes = 64 * 1024;
    static constexpr int maxSettleSeconds = 600;
    static constexpr int maxSlots = 256;

    struct Loaded;

    /// Reads the profile at `file`: a regular file (or a link to one) of at most maxFileBytes.
    static Loaded load (const juce::File& file);

    /// The profile held in `bytes`, its relative paths taken from `folder`. `name` names the
    /// file in the sentences.
    static Loaded parse (const juce::MemoryBlock& bytes, const juce::File& folder, const juce::String& name);

    /// The slot's name of `port`; empty when the profile names none for it.
    juce::String slotNameOf (const juce::String& port) const;

    /// Whether the unit at `port` may be written: any port without only-slots, else only named ones.
    bool allows (const juce::String& port) const;
};

/// A profile read, or the sentence why not.
struct StationProfile::Loaded
{
    std::optional<StationProfile> profile;
    juce::String problem;                 ///< set when profile is not: the sentence in the console's English
    juce::String problemKey;              ///< the same as the catalogues hold it ("profile.line.twice")
    juce::StringPairArray problemValues;  ///< its values by placeholder ("{line}" -> "2", "{file}", "{key}", ...)

    /// The problem in the current language: the catalogue's text of problemKey with its values.
    juce::String translatedProblem() const;
};
