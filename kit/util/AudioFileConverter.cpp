/*
 * Converts audio files to WAV by pulling them through a chain of JUCE sources. convertToWav
 * validates the request, has createCheckedReader open the source, and only then touches the
 * target. It copies a source that already fits, and otherwise hands the reader to writeResampled,
 * where the writer draws blocks from a resampler that draws from the reader.
 */
#include "kit/util/AudioFileConverter.h"

AudioFileConverter::AudioFileConverter()
{
    formatManager.registerBasicFormats();
}

juce::String AudioFileConverter::formatNames() const
{
    juce::StringArray names;

    for (int i = 0; i < formatManager.getNumKnownFormats(); ++i)
        names.add (formatManager.getKnownFormat (i)->getFormatName().trim());

    names.removeDuplicates (true);
    return names.joinIntoString (",");
}

std::unique_ptr<juce::AudioFormatReader> AudioFileConverter::createCheckedReader (const juce::File& source)
{
    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (source));

    // A source rate of zero would make the ratio in writeResampled zero, and the length is divided
    // by it.
    if (reader == nullptr || reader->sampleRate <= 0.0)
        return {};

    // The content must be of the format that the file's extension names.
    auto* formatOfExtension = formatManager.findFormatForFileExtension (source.getFileExtension());

    if (formatOfExtension == nullptr || formatOfExtension->getFormatName() != reader->getFormatName())
        return {};

    return reader;
}

bool AudioFileConverter::convertToWav (const juce::String& sourcePath, const juce::String& targetPath,
                                       float sampleRate, int bitsPerSample, int numChannels)
{
    const juce::File source (sourcePath), target (targetPath);

    // Converting a file onto itself would destroy the source before it is read.
    if (! source.existsAsFile() || source == target || sampleRate <= 0.0f || numChannels <= 0)
        return false;

    auto reader = createCheckedReader (source);

    if (reader == nullptr)
        return false;

    // Creating the empty file shows early that the target can be written. It also gives
    // writeResampled a fresh start, since a FileOutputStream continues at the end of an existing
    // file.
    target.deleteFile();

    if (! target.create().wasOk())
        return false;

    if (reader->getFormatName() == "WAV file"
        && reader->sampleRate == (double) sampleRate
        && (int) reader->numChannels == numChannels
        && (int) reader->bitsPerSample == bitsPerSample)
    {
        // The reader is let go first, so that it no longer holds the source open during the copy.
        reader.reset();
        target.deleteFile();
        return source.copyFileTo (target);
    }

    return writeResampled (std::move (reader), target, (double) sampleRate, bitsPerSample, numChannels);
}

bool AudioFileConverter::writeResampled (std::unique_ptr<juce::AudioFormatReader> reader, const juce::File& target,
                                         double sampleRate, int bitsPerSample, int numChannels)
{
    constexpr int blockSize = 2048;

    // Source samples used per target sample: from 48000 Hz to 24000 Hz the ratio is 2, so 96000
    // samples become 48000.
    const auto ratio = reader->sampleRate / sampleRate;
    const auto numSamples = (int) ((double) reader->lengthInSamples / ratio);

    // This source deletes the reader (true), while the resampler does not delete this source
    // (false), which lives on the stack. Declared in this order, the resampler is destroyed first.
    juce::AudioFormatReaderSource readerSource (reader.release(), true);
    juce::ResamplingAudioSource resampler (&readerSource, false, 2);
    resampler.setResamplingRatio (ratio);
    resampler.prepareToPlay (blockSize, sampleRate);

    auto stream = std::make_unique<juce::FileOutputStream> (target, 16384);

    if (stream->failedToOpen())
        return false;

    // The writer takes over the stream only when it is created, so `stream` keeps ownership until
    // the null check has passed.
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate,
                                                                                 (unsigned int) numChannels,
                                                                                 bitsPerSample, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now

    // The flush result is taken before the reset, as destroying the writer finishes and closes the
    // file without reporting anything.
    const auto written = writer->writeFromAudioSource (resampler, numSamples, blockSize);
    const auto flushed = writer->flush();
    writer.reset();
    resampler.releaseResources();

    return written && flushed;
}
