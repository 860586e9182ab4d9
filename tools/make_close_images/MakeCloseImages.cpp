// make_close_images: draws the two title-bar crosses of MyDocumentWindow into resources/.
// Usage: make_close_images OUTPUT_FOLDER   (run.sh beside this file builds and runs it)
//
// Each image is 64 x 64, 8-bit RGBA, Adam7-interlaced: a diagonal cross of two 17-pixel strokes with
// round ends, 2 pixels clear of every edge, anti-aliased over a fully transparent background. The
// colour is the same in every painted pixel; only the alpha carries the anti-aliasing.

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

constexpr int size = 64;
constexpr double strokeRadius = 17.0 / 2.0;
constexpr double margin = 2.0;
constexpr double endInset = margin + strokeRadius; // stroke ends are centred here, so round caps stay clear

struct Point { double x, y; };

double distanceToSegment (Point p, Point a, Point b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double t = std::clamp (((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot (p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

/// Share of the pixel whose centre is `p` that the cross covers, 0 to 1 (a one-pixel ramp at the edge).
double coverage (Point p)
{
    const double lo = endInset, hi = size - endInset;
    const double d = std::min (distanceToSegment (p, { lo, lo }, { hi, hi }),
                               distanceToSegment (p, { hi, lo }, { lo, hi }));
    return std::clamp (strokeRadius + 0.5 - d, 0.0, 1.0);
}

std::vector<png_byte> drawCross (png_byte grey)
{
    std::vector<png_byte> rgba (size * size * 4, 0);

    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const auto alpha = (png_byte) std::lround (255.0 * coverage ({ x + 0.5, y + 0.5 }));

            if (alpha == 0)
                continue;

            auto* px = &rgba[(size_t) (y * size + x) * 4];
            px[0] = px[1] = px[2] = grey;
            px[3] = alpha;
        }

    return rgba;
}

bool writePng (const std::string& path, const std::vector<png_byte>& rgba)
{
    FILE* file = std::fopen (path.c_str(), "wb");

    if (file == nullptr)
        return false;

    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto* info = png != nullptr ? png_create_info_struct (png) : nullptr;
    bool ok = false;

    if (info != nullptr && setjmp (png_jmpbuf (png)) == 0)
    {
        png_init_io (png, file);
        png_set_IHDR (png, info, size, size, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7,
                      PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info (png, info);

        std::vector<png_bytep> rows;
        for (int y = 0; y < size; ++y)
            rows.push_back (const_cast<png_bytep> (&rgba[(size_t) (y * size) * 4]));

        png_write_image (png, rows.data()); // runs every interlace pass
        png_write_end (png, nullptr);
        ok = true;
    }

    png_destroy_write_struct (&png, &info);
    return std::fclose (file) == 0 && ok;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: make_close_images OUTPUT_FOLDER\n");
        return 2;
    }

    const std::string folder = argv[1];
    const bool ok = writePng (folder + "/close_dark.png", drawCross (0x81))
                 && writePng (folder + "/close_light.png", drawCross (0xb6));

    if (! ok)
        std::fprintf (stderr, "make_close_images: cannot write into %s\n", folder.c_str());

    return ok ? 0 : 1;
}
