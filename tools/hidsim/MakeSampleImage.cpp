// make_sample_image: writes a sample firmware image file through the engine's image writer,
// every value as given (`device-updater-cli pack` is the checked way). Usage in README.md
// beside this file.

#include "SampleImage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

void usage()
{
    std::fprintf (stderr,
        "usage: make_sample_image [options] OUTPUT.bin\n"
        "  --format N          format version byte: 0 or 2 (default 2)\n"
        "  --vid N             vendor id, decimal or 0x hex (default 0x1234)\n"
        "  --pid N             product id (default 0xABCD)\n"
        "  --product TEXT      product text (default \"Sample Device\")\n"
        "  --manufacturer TEXT manufacturer text (default \"VEK\")\n"
        "  --version TEXT      firmware version text (default \"1.0.0\")\n"
        "  --payload-size N    payload bytes (default 1080; 540 per block)\n"
        "  --seed N            payload seed (default 1)\n"
        "  --delay SECONDS     post-update delay, format 2 only (default 0)\n"
        "  --notes-en TEXT     English notes section\n"
        "  --notes-zh-cn TEXT  Simplified Chinese notes section\n"
        "  --notes-zh-tw TEXT  Traditional Chinese notes section\n"
        "  --notes TEXT        the whole notes area as given (replaces the sections)\n");
}

// Base 0 lets the prefix pick the radix: "0x1234" gives 4660, "1080" gives 1080, and a leading
// zero means octal, so "010" gives 8. The text counts as a number only when at least one digit was
// used and nothing is left over, which turns away both "" and "12k".
bool parseNumber (const char* text, long long& out)
{
    char* end = nullptr;
    out = std::strtoll (text, &end, 0);
    return end != text && *end == '\0';
}

} // namespace

// Collects the options into one SampleImage, then builds and writes it in a single step, so the
// order of options on the command line does not matter. Exit codes: 0 for success or help, 2 for a
// command line it cannot use, 1 when the file cannot be written.
int main (int argc, char** argv)
{
    hidsim::SampleImage image;
    std::string en = "Sample firmware for the simulated device.";
    std::string zhCN = "模拟设备的示例固件。";
    std::string zhTW = "模擬裝置的範例韌體。";
    std::string wholeNotes;
    // Kept apart from the text so that `--notes ""` can ask for an empty notes area instead of
    // falling back to the three sections.
    bool haveWholeNotes = false;
    std::string output;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];

        if (arg == "-h" || arg == "--help")
        {
            usage();
            return 0;
        }

        // rfind with position 0 tests the prefix only. Whatever lacks the two dashes is the output
        // name, a single-dash word such as "-x" included, and the last one given wins.
        if (arg.rfind ("--", 0) != 0)
        {
            output = arg;
            continue;
        }

        // Each option from here on takes a value, so one standing last on the line is incomplete.
        if (i + 1 >= argc)
        {
            usage();
            return 2;
        }

        // Stepping over the value here keeps a text that itself starts with "--" from being read
        // as the next option.
        const char* value = argv[++i];
        long long n = 0;
        // Tried for every option but looked at only after the text options have had their turn, so
        // `--version 1.0.0` is accepted although it is no number. An unknown option therefore
        // reports a bad value when its value is not numeric, and prints the usage when it is.
        const bool numeric = parseNumber (value, n);

        if (arg == "--product")               image.product = value;
        else if (arg == "--manufacturer")     image.manufacturer = value;
        else if (arg == "--version")          image.version = value;
        else if (arg == "--notes-en")         en = value;
        else if (arg == "--notes-zh-cn")      zhCN = value;
        else if (arg == "--notes-zh-tw")      zhTW = value;
        else if (arg == "--notes")            { wholeNotes = value; haveWholeNotes = true; }
        else if (! numeric)                   { std::fprintf (stderr, "bad value for %s: %s\n", arg.c_str(), value); return 2; }
        else if (arg == "--format")           image.formatVersion = static_cast<int> (n);
        else if (arg == "--vid")              image.vendorId = static_cast<std::uint16_t> (n);
        else if (arg == "--pid")              image.productId = static_cast<std::uint16_t> (n);
        else if (arg == "--payload-size")     image.payloadSize = static_cast<std::uint32_t> (n);
        else if (arg == "--seed")             image.seed = static_cast<std::uint32_t> (n);
        else if (arg == "--delay")            image.postUpdateDelaySeconds = static_cast<std::int32_t> (n);
        else                                  { usage(); return 2; }
    }

    if (output.empty())
    {
        usage();
        return 2;
    }

    image.notes = haveWholeNotes ? wholeNotes : FirmwareImageWriter::notesArea ({ en, zhCN, zhTW });

    const auto bytes = image.build();
    std::FILE* file = std::fopen (output.c_str(), "wb");

    // fwrite may leave data in the stream's buffer, so a full disk can show up only at fclose; its
    // result counts as part of the write.
    if (file == nullptr || std::fwrite (bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose (file) != 0)
    {
        std::fprintf (stderr, "cannot write %s\n", output.c_str());
        return 1;
    }

    // The block count rounds down: 1080 bytes print as 2 blocks, 1000 as 1.
    std::printf ("%s: format %d, %04x:%04x \"%s\" by \"%s\", version \"%s\", payload %u bytes (%u blocks) at offset %zu\n",
                 output.c_str(), image.formatVersion, image.vendorId, image.productId, image.product.c_str(),
                 image.manufacturer.c_str(), image.version.c_str(), image.payloadSize, image.payloadSize / 540u,
                 image.payloadOffset());
    return 0;
}
