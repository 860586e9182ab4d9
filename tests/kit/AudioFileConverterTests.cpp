/*
 * Checks conversion to WAV with real files in a temporary folder. A generated sine tone is written
 * as the source, converted, and then either compared byte for byte or opened again to check its
 * rate, channels, sample size, length and level. The failing cases also look at what became of a
 * target that was already there. A source and target that are the same file have to be refused
 * with the content intact.
 */
#include "kit/util/AudioFileConverter.h"
#include "FreshFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/// A temporary folder for one test, deleted with everything in it afterwards.
struct ConverterTest : public testing::Test
{
    ConverterTest() : folder (testsupport::makeFreshFolder ("AudioFileConverterTest")) {}

    ~ConverterTest() override
    {
        folder.deleteRecursively();
    }

    /// Writes a sine tone as a WAV file.
    juce::File writeWav (const juce::String& name, double sampleRate, int numChannels, int bits, int numSamples)
    {
        const auto file = folder.getChildFile (name);
        // A FileOutputStream on an existing file appends to it, and the tests reuse names within a
        // loop, so the old file has to go first.
        file.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            stream.get(), sampleRate, (unsigned int) numChannels, bits, {}, 0));

        if (writer == nullptr)
            return {};

        // The writer owns the stream once it has been created, so it is released here to avoid
        // deleting it twice. After a failed creation the stream is still ours, and the unique_ptr
        // deletes it.
        stream.release();

        juce::AudioBuffer<float> buffer (numChannels, numSamples);

        // Each channel gets its own frequency (the second has twice that of the first), so the
        // channels differ. The peak is 0.5, well below clipping.
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, 0.5f * std::sin ((float) i * 0.05f * (float) (ch + 1)));

        // The writer completes the file when it is destroyed as this method returns, so callers
        // get a finished file.
        writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
        return file;
    }

    // The defaults stand for a file that could not be read. The length of -1 keeps that apart from
    // a valid file without samples.
    struct WavInfo { double sampleRate = 0; int numChannels = 0, bits = 0; juce::int64 length = -1; };

    static WavInfo readWav (const juce::File& file)
    {
        auto stream = file.createInputStream();

        if (stream == nullptr)
            return {};

        // The reader takes over the stream, and `true` has it deleted when no reader can be made,
        // so release() leaks nothing in either case.
        std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (stream.release(), true));

        if (reader == nullptr)
            return {};

        return { reader->sampleRate, (int) reader->numChannels, (int) reader->bitsPerSample, reader->lengthInSamples };
    }

    static juce::MemoryBlock contentOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    juce::File folder;
    AudioFileConverter converter;
};
} // namespace

TEST_F (ConverterTest, FormatNamesListsEachReadableFormatOnce)
{
    // FLAC and Ogg Vorbis are built out: JUCE's basic formats are WAV and AIFF.
    EXPECT_EQ (converter.formatNames(), "WAV file,AIFF file");
}

TEST_F (ConverterTest, AWavInTheRequestedLayoutIsCopiedByteForByte)
{
    const auto source = writeWav ("source.wav", 44100.0, 2, 16, 1000);
    // Neither "out" nor "sub" exists yet, so the conversion has to create the folders as well.
    const auto target = folder.getChildFile ("out/sub/target.wav");

    ASSERT_TRUE (converter.convertToWav (source.getFullPathName(), target.getFullPathName(), 44100.0f, 16, 2));
    // Comparing all bytes is stricter than comparing samples: the header has to match too.
    EXPECT_EQ (contentOf (target), contentOf (source));
}

TEST_F (ConverterTest, ConvertsRateChannelsAndSampleSize)
{
    struct Case { double sourceRate; int sourceChannels, sourceBits; float rate; int channels, bits; juce::int64 length; };
    // Every source has 4800 samples, and the expected length is 4800 * target rate / source rate:
    // 22050 to 44100 Hz doubles it to 9600. The last two rows keep the rate and so the length,
    // while channels or sample size change.
    const Case cases[] = {
        { 48000.0, 2, 16, 44100.0f, 2, 16, 4410 },  // 4800 samples / (48000 / 44100)
        { 22050.0, 1, 24, 44100.0f, 2, 16, 9600 },
        { 44100.0, 2, 16, 44100.0f, 1, 24, 4800 },
        { 44100.0, 2, 16, 44100.0f, 2, 24, 4800 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sourceRate) + " Hz to " + juce::String (c.rate) + " Hz, "
                      + juce::String (c.channels) + " ch, " + juce::String (c.bits) + " bits");

        const auto source = writeWav ("source.wav", c.sourceRate, c.sourceChannels, c.sourceBits, 4800);
        const auto target = folder.getChildFile ("target.wav");

        ASSERT_TRUE (converter.convertToWav (source.getFullPathName(), target.getFullPathName(), c.rate, c.bits, c.channels));

        const auto info = readWav (target);
        // 44100 is a whole number that a float holds exactly, so the comparison needs no
        // tolerance.
        EXPECT_EQ (info.sampleRate, (double) c.rate);
        EXPECT_EQ (info.numChannels, c.channels);
        EXPECT_EQ (info.bits, c.bits);
        EXPECT_EQ (info.length, c.length);
    }
}

TEST_F (ConverterTest, ResampledAudioKeepsItsLevel)
{
    // One second of sound gives about 44100 samples after conversion, so the part read below
    // (20000 to 24409) lies well inside, away from the start and end of the resampling.
    const auto source = writeWav ("source.wav", 48000.0, 2, 16, 48000);
    const auto target = folder.getChildFile ("target.wav");
    ASSERT_TRUE (converter.convertToWav (source.getFullPathName(), target.getFullPathName(), 44100.0f, 16, 2));

    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (target.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);

    juce::AudioBuffer<float> buffer (2, 4410);
    reader->read (&buffer, 0, 4410, 20000, true, true);
    // At 0.05 radians per sample the source tone is about 382 Hz, so these 100 ms hold some 38
    // periods and the peak is certain to be met. The tolerance allows for resampling and 16-bit
    // rounding.
    EXPECT_NEAR (buffer.getMagnitude (0, 0, 4410), 0.5f, 0.02f);
}

TEST_F (ConverterTest, FailuresReturnFalse)
{
    const auto wav = writeWav ("source.wav", 44100.0, 2, 16, 1000);
    // WAV content under an AIFF name: the bytes are good audio, but not of the format the
    // extension stands for.
    const auto wavNamedAiff = folder.getChildFile ("source.aiff");
    wav.copyFileTo (wavNamedAiff);
    const auto text = folder.getChildFile ("text.wav");
    text.replaceWithText ("not audio");
    const auto unknownExtension = folder.getChildFile ("source.dat");
    wav.copyFileTo (unknownExtension);

    // Every failure found before writing leaves the target as it was.
    struct Case { const char* what; juce::File source; float rate; int bits, channels; bool keepsTarget; };
    // The sources derived from the 44100 Hz file are asked for at another rate, so these cases
    // need a real conversion and not just a copy. The 12-bit case alone loses the previous target,
    // because that failure comes only once writing has begun.
    const Case cases[] = {
        { "missing source",        folder.getChildFile ("missing.wav"), 44100.0f, 16, 2, true },
        { "not audio",             text,                                44100.0f, 16, 2, true },
        { "content not of its extension's format", wavNamedAiff,       22050.0f, 16, 2, true },
        { "unknown extension",     unknownExtension,                    22050.0f, 16, 2, true },
        { "no sample rate",        wav,                                 0.0f,     16, 2, true },
        { "no channels",           wav,                                 22050.0f, 16, 0, true },
        { "sample size WAV lacks", wav,                                 22050.0f, 12, 2, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto target = folder.getChildFile ("target.wav");
        // Written anew for each case, since the last one does not keep it and an earlier failure
        // must not affect the next check.
        target.replaceWithText ("previous target");

        EXPECT_FALSE (converter.convertToWav (c.source.getFullPathName(), target.getFullPathName(), c.rate, c.bits, c.channels));

        // Compares two truth values, so the check works both ways: where keepsTarget is false, the
        // old text must really be gone.
        EXPECT_EQ (target.loadFileAsString() == "previous target", c.keepsTarget);
    }

    // Checked before the call as well, so that the second check tells something about the
    // conversion: a missing source must not create a target.
    EXPECT_FALSE (folder.getChildFile ("never.wav").exists());
    EXPECT_FALSE (converter.convertToWav (folder.getChildFile ("missing.wav").getFullPathName(),
                                          folder.getChildFile ("never.wav").getFullPathName(), 44100.0f, 16, 2));
    EXPECT_FALSE (folder.getChildFile ("never.wav").exists());
}

TEST_F (ConverterTest, ConvertingAFileOntoItselfIsRefusedAndKeepsIt)
{
    const auto wav = writeWav ("source.wav", 48000.0, 2, 16, 1000);
    const auto before = contentOf (wav);

    // The first call asks for the file's own layout and the second for a new rate, so both a plain
    // copy and a conversion onto the source are refused.
    EXPECT_FALSE (converter.convertToWav (wav.getFullPathName(), wav.getFullPathName(), 48000.0f, 16, 2));
    EXPECT_FALSE (converter.convertToWav (wav.getFullPathName(), wav.getFullPathName(), 44100.0f, 16, 2));
    // The content was read before the calls, so even a rewritten header would be noticed.
    EXPECT_EQ (contentOf (wav), before);
}
