#pragma once

// The image the console program's benchmarks flash: a format 2 sample for 9527:c157.

#include <SampleImage.h>

#include <juce_core/juce_core.h>

/// Writes `folder`/bench.bin with `payloadSize` payload bytes and the post-update delay.
inline juce::File writeBenchImage (const juce::File& folder, std::uint32_t payloadSize, int delaySeconds)
{
    hidsim::SampleImage sample;
    sample.formatVersion = 2;
    sample.vendorId = 0x9527;
    sample.productId = 0xC157;
    sample.payloadSize = payloadSize;
    sample.postUpdateDelaySeconds = delaySeconds;
    const auto bytes = sample.build();
    const auto image = folder.getChildFile ("bench.bin");
    image.replaceWithData (bytes.data(), bytes.size());
    return image;
}
