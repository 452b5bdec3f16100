// Loads PNG files with the reader and with libpng and compares the pictures,
// for trying the reader on files nobody here wrote (not part of `make test`):
//   png_libpng_compare FILE...
//   find DIR -name '*.png' | png_libpng_compare    (names one a line)
// For every file both decode, each pixel of the bitmap must be libpng's
// colour (16-bit samples ÷ 257 rounded down, through the reader's gamma
// table when the file's gamma was applied) and, in a 32-bit bitmap, libpng's
// alpha; a bitmap of another format must be where libpng is opaque. Prints
// one line per file that differs or that one decoder refuses, then the
// counts by kind of transparency.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "png/PNGGraphic.h"
#include "support/LibpngDecoder.h"
#include "support/Load.h"

namespace {

std::string Kind(const pngtest::TDecodedImage& image)
{
    switch (image.ColorType) {
    case 3: return image.HasTrns ? "palette with tRNS" : "palette";
    case 4: return "gray with alpha";
    case 6: return "RGB with alpha";
    default: return image.HasTrns ? "gray or RGB with a tRNS key" : "gray or RGB";
    }
}

// The first pixel where the bitmap differs from libpng's picture, or "".
std::string Difference(png::TPNGGraphic& graphic, const pngtest::TDecodedImage& image)
{
    if (graphic.Width() != std::int32_t(image.Width) || graphic.Height() != std::int32_t(image.Height))
        return "size";
    const bool gamma = graphic.ImageInfo().Flags & png::ifGammaApplied;
    const auto& table = graphic.Converter().GammaTable();
    const auto colour = [&](std::uint16_t v) {
        const auto c = std::uint8_t(v / 257);
        return gamma ? table[c] : c;
    };
    const bool alpha = graphic.PixelFormat() == platform::TPixelFormat::pf32bit;
    for (std::uint32_t y = 0; y < image.Height; ++y)
        for (std::uint32_t x = 0; x < image.Width; ++x) {
            const std::uint16_t* p = image.Pixel(x, y);
            bool same;
            if (alpha) {
                const std::uint8_t* q = graphic.ScanLine(std::int32_t(y)) + 4 * std::size_t(x);
                same = q[0] == colour(p[2]) && q[1] == colour(p[1]) && q[2] == colour(p[0]) && q[3] == p[3] / 257;
            } else {
                same = p[3] == 0xFFFF &&
                       graphic.PixelColor(std::int32_t(x), std::int32_t(y)) ==
                           platform::RGB(colour(p[0]), colour(p[1]), colour(p[2]));
            }
            if (!same) return "pixel " + std::to_string(x) + "," + std::to_string(y);
        }
    return "";
}

}  // namespace

int main(int argc, char** argv)
{
    struct TCounts {
        int Files = 0, Same = 0, Differ = 0, OursRefuse = 0, LibpngRefuses = 0, BothRefuse = 0;
    };
    std::vector<std::string> names(argv + 1, argv + argc);
    if (names.empty())
        for (std::string line; std::getline(std::cin, line);) names.push_back(line);
    std::map<std::string, TCounts> counts;
    for (const std::string& name : names) {
        std::ifstream in(name, std::ios::binary);
        const pngtest::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const pngtest::TDecodedImage reference = pngtest::DecodeWithLibpng(bytes);
        png::TPNGGraphic graphic;
        const std::string outcome = pngtest::LoadOutcome(graphic, bytes);
        TCounts& c = counts[reference.Error.empty() ? Kind(reference) : "refused by libpng"];
        ++c.Files;
        if (!reference.Error.empty()) {
            ++(outcome == "ok" ? c.LibpngRefuses : c.BothRefuse);
            if (outcome == "ok") std::printf("libpng refuses (%s): %s\n", reference.Error.c_str(), name.c_str());
        } else if (outcome != "ok") {
            ++c.OursRefuse;
            std::printf("ours refuses (%s): %s\n", outcome.c_str(), name.c_str());
        } else if (const std::string where = Difference(graphic, reference); !where.empty()) {
            ++c.Differ;
            std::printf("differs at %s: %s\n", where.c_str(), name.c_str());
        } else {
            ++c.Same;
        }
    }
    std::printf("%-28s %7s %7s %7s %12s %15s %12s\n", "kind", "files", "same", "differ", "ours refuses",
                "libpng refuses", "both refuse");
    for (const auto& [kind, c] : counts)
        std::printf("%-28s %7d %7d %7d %12d %15d %12d\n", kind.c_str(), c.Files, c.Same, c.Differ, c.OursRefuse,
                    c.LibpngRefuses, c.BothRefuse);
    return 0;
}
