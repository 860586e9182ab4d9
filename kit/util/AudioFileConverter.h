#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** Converts audio files that JUCE's basic formats read into WAV files.
    One converter is used by one thread at a time.
*/
class AudioFileConverter final
{
public:
    AudioFileConverter();

    /// The names of the formats the converter reads, trimmed, each once (letter case
    /// ignored), joined with ",".
    juce::String formatNames() const;

    /** Writes `target` as a WAV file of `sampleRate` Hz, `numChannels` channels and
        `bitsPerSample` bits holding the audio of `source`, resampled as needed (through
        two channels). A WAV source that already has that rate, channel count and sample
        size is copied byte for byte.

        Returns false when the source does not exist or is the target, is not readable audio, or its
        content is not of the format its file extension names; when the rate or the
        channel count is not positive, the WAV writer does not take the requested layout,
        or the target cannot be written. The target is only replaced once the source has
        been read successfully; a failure while writing leaves it incomplete.
    */
    bool convertToWav (const juce::String& source, const juce::String& target,
                       float sampleRate, int bitsPerSample, int numChannels);

private:
    std::unique_ptr<juce::AudioFormatReader> createCheckedReader (const juce::File& source);
    static bool writeResampled (std::unique_ptr<juce::AudioFormatReader>, const juce::File& target,
                                double sampleRate, int bitsPerSample, int numChannels);

    juce::AudioFormatManager formatManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioFileConverter)
};
