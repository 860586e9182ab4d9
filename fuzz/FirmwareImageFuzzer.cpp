// libFuzzer target: any bytes as a firmware image file, opened, its parts taken and read through.

#include "update/FirmwareImage.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>

// Writes each input over the same temporary file, opens it as a firmware image and, when that
// succeeds, calls the getters, header checks, seeks and reads on it. The process id in the file
// name keeps fuzzers running side by side from overwriting each other's input. Results are
// dropped, since only a crash or sanitizer report counts.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                 .getChildFile ("du-fuzz-" + juce::String (static_cast<int> (getpid())) + ".bin");
    file.replaceWithData (data, size);

    FirmwareImage image;

    if (image.open (file.getFullPathName()))
    {
        const auto& header = image.getHeader();
        // Volatile keeps the compiler from dropping the unused values.
        volatile auto notesLength = image.getNotes().length();
        volatile auto delay = image.getPostUpdateDelaySeconds();
        volatile auto product = header.product.length() + header.manufacturer.length() + header.version.length();
        (void) notesLength; (void) delay; (void) product;

        image.readHeader();
        image.hasFormatVersion (2);

        std::uint8_t block[540];
        image.seekTo (1);

        // Stops after 64 blocks, 34560 bytes at most, which bounds the time a run takes.
        for (int i = 0; i < 64 && image.read (block, sizeof (block)) > 0; ++i) {}

        image.seekTo (0);
        image.read (block, sizeof (block));
    }

    return 0;
}
