// Encodes test pictures with libpng, the reference encoder of the
// differential tests.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "support/PngWriter.h"

namespace pngtest {

struct TSourceImage {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    int ColorType = 0;  // PNG colour type 0, 2, 3, 4 or 6
    int BitDepth = 8;
    // Samples row by row, pixel by pixel, in file order (gray, alpha /
    // red, green, blue, alpha / palette index), each at the bit depth.
    std::vector<std::uint16_t> Samples;
    // Palette of colour type 3, red, green, blue triples.
    std::vector<std::uint8_t> Palette;

    int SamplesPerPixel() const;
    std::uint16_t Sample(std::uint32_t x, std::uint32_t y, int s) const
    {
        return Samples[(std::size_t(y) * Width + x) * std::size_t(SamplesPerPixel()) + std::size_t(s)];
    }
};

struct TEncodeOptions {
    bool Interlace = false;
    int Filters = 0;  // libpng's PNG_FILTER_* mask; 0 leaves libpng's default
    std::optional<std::uint32_t> Gamma;                 // gAMA value (gamma × 100000)
    std::optional<std::vector<std::uint16_t>> Trns;     // gray: {v}; RGB: {r, g, b}; palette: alphas
    std::optional<std::vector<std::uint16_t>> Bkgd;     // gray: {v}; RGB: {r, g, b}; palette: {index}
    bool PaletteInNonPalette = false;                   // a suggested PLTE in an RGB picture
};

Bytes EncodeWithLibpng(const TSourceImage& image, const TEncodeOptions& options);

// Random samples for the picture's depth and colour type (palette indices
// below the palette's size), and a random palette of paletteSize entries.
TSourceImage RandomImage(std::uint32_t width, std::uint32_t height, int colorType, int bitDepth, std::uint32_t seed,
                         int paletteSize = 0);

}  // namespace pngtest
