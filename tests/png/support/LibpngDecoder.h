// Decodes PNG files with libpng, the reference decoder of the transparency
// tests and of the comparison with real files: every picture as 16-bit red,
// green, blue and alpha, the way libpng expands it (palette entries and their
// tRNS alphas, a tRNS colour key compared at the file's depth, gray spread
// into three samples, low depths and 8 bits widened by repeating the bits),
// with no gamma correction.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/PngWriter.h"

namespace pngtest {

struct TDecodedImage {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    int ColorType = 0;
    int BitDepth = 0;
    bool HasTrns = false;
    // Red, green, blue, alpha for every pixel, row by row.
    std::vector<std::uint16_t> Rgba;
    // libpng's message when it refused the file (Rgba is then empty).
    std::string Error;

    const std::uint16_t* Pixel(std::uint32_t x, std::uint32_t y) const { return &Rgba[(std::size_t(y) * Width + x) * 4]; }
};

TDecodedImage DecodeWithLibpng(const Bytes& png);

}  // namespace pngtest
