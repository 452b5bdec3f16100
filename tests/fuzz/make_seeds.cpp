// Writes the seed corpus of the fuzz target into a folder: small pictures of
// every colour type and bit depth, plain and interlaced, each row filter
// alone and mixed, with the ancillary chunks the reader handles (gAMA, bKGD,
// tRNS, a suggested PLTE) and image data split over several IDAT chunks.
//   png-fuzz-seeds FOLDER
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/LibpngEncoder.h"
#include "support/PngWriter.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: png-fuzz-seeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);

    struct TKind {
        int ColorType;
        std::initializer_list<int> Depths;
    };
    const TKind kinds[] = {{0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
    const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH,
                           PNG_ALL_FILTERS};
    std::uint32_t seed = 0;
    int written = 0;
    for (const TKind& kind : kinds)
        for (int depth : kind.Depths)
            for (bool interlace : {false, true})
                for (int filter : filters) {
                    ++seed;
                    const std::uint32_t width = 5 + seed % 9, height = 3 + seed % 7;
                    // Colour type 6 seeds carry a suggested palette as well.
                    const int paletteSize = kind.ColorType == 3 ? (1 << std::min(depth, 4))
                                            : kind.ColorType == 6 ? 5
                                                                  : 0;
                    const auto image = pngtest::RandomImage(width, height, kind.ColorType, depth, seed, paletteSize);
                    pngtest::TEncodeOptions options;
                    options.Interlace = interlace;
                    options.Filters = filter;
                    // The ancillary chunks on every other seed, so that both
                    // kinds are in the corpus.
                    if (seed % 2) {
                        options.Gamma = 45455;
                        const std::uint16_t top = std::uint16_t((1u << depth) - 1);
                        switch (kind.ColorType) {
                        case 0: options.Trns = {{top}}; options.Bkgd = {{0}}; break;
                        case 2: options.Trns = {{top, 0, top}}; options.Bkgd = {{0, top, 0}}; break;
                        case 3: options.Trns = {{0, 128}}; options.Bkgd = {{1}}; break;
                        case 4: options.Bkgd = {{top}}; break;
                        case 6: options.Bkgd = {{top, top, 0}}; options.PaletteInNonPalette = true; break;
                        }
                    }
                    pngtest::Bytes file = pngtest::EncodeWithLibpng(image, options);
                    if (seed % 3 == 0) file = pngtest::RechunkImageData(file, seed, 3);
                    const std::string name = "type" + std::to_string(kind.ColorType) + "_depth" + std::to_string(depth) +
                                             (interlace ? "_interlaced" : "") + "_filter" + std::to_string(filter) +
                                             ".png";
                    std::ofstream(folder / name, std::ios::binary)
                        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
                    ++written;
                }
    std::printf("%d seeds in %s\n", written, reinterpret_cast<const char*>(folder.u8string().c_str()));
    return 0;
}
