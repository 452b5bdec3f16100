/*
 * Turns a picture held as 16-bit samples into the bytes of a PNG file, and makes random pictures
 * to feed it. The header and optional chunks are first set on libpng's structures, then each row
 * is packed to the file's bit depth, and one call writes everything through a callback that
 * appends to the result. Equal arguments to RandomImage give equal pictures, so a failing one can
 * be made again from its seed.
 */
#include "support/LibpngEncoder.h"

#include <cstdio>
#include <cstdlib>
#include <random>

#include <png.h>

namespace pngtest {

int TSourceImage::SamplesPerPixel() const
{
    switch (ColorType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}

namespace {

void WriteToBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void FlushNothing(png_structp) {}

// The encoder is only fed valid pictures; an error is a fault of the test.
[[noreturn]] void RaiseLibpngError(png_structp, png_const_charp message)
{
    // libpng does not allow its error handler to return, so the process ends here.
    std::fprintf(stderr, "libpng: %s\n", message);
    std::abort();
}
void IgnoreWarning(png_structp, png_const_charp) {}

// One row packed in file order: samples of fewer than 8 bits from the top
// bits down, 16-bit samples most significant byte first.
Bytes PackRow(const TSourceImage& image, std::uint32_t y)
{
    const int spp = image.SamplesPerPixel();
    const std::size_t count = std::size_t(image.Width) * std::size_t(spp);
    Bytes row;
    if (image.BitDepth == 16) {
        for (std::size_t i = 0; i < count; ++i) AppendBE16(row, image.Samples[y * count + i]);
    } else if (image.BitDepth == 8) {
        for (std::size_t i = 0; i < count; ++i) row.push_back(std::uint8_t(image.Samples[y * count + i]));
    } else {
        // Rounded up to whole bytes and zeroed, because the samples are OR-ed in. Three 2-bit
        // samples take (6 + 7) / 8 = 1 byte; sample 1 starts at bit 2 and is shifted left by 8 - 2
        // - 2 = 4. A sample wider than its depth would spill into its neighbour.
        row.assign((count * std::size_t(image.BitDepth) + 7) / 8, 0);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t bit = i * std::size_t(image.BitDepth);
            row[bit / 8] |= std::uint8_t(image.Samples[y * count + i] << (8 - image.BitDepth - int(bit % 8)));
        }
    }
    return row;
}

}  // namespace

Bytes EncodeWithLibpng(const TSourceImage& image, const TEncodeOptions& options)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, RaiseLibpngError, IgnoreWarning);
    png_infop info = png_create_info_struct(png);
    // Frees both structures on every way out, including the exception that at() throws below when
    // an option holds too few values.
    struct TRelease {
        png_structp& Png;
        png_infop& Info;
        ~TRelease() { png_destroy_write_struct(&Png, &Info); }
    } release{png, info};

    png_set_write_fn(png, &out, WriteToBytes, FlushNothing);
    // The header goes first, since libpng consults its colour type when later chunks such as the
    // palette are set.
    png_set_IHDR(png, info, image.Width, image.Height, image.BitDepth, image.ColorType,
                 options.Interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (options.Filters) png_set_filter(png, PNG_FILTER_TYPE_BASE, options.Filters);

    std::vector<png_color> palette;
    // Only whole triples are taken; one or two bytes left over at the end are dropped.
    for (std::size_t i = 0; i + 2 < image.Palette.size(); i += 3)
        palette.push_back(png_color{image.Palette[i], image.Palette[i + 1], image.Palette[i + 2]});
    if (image.ColorType == 3 || options.PaletteInNonPalette)
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (options.Gamma) png_set_gAMA_fixed(png, info, png_fixed_point(*options.Gamma));

    std::vector<png_byte> alphas;
    png_color_16 trnsColor{};
    if (options.Trns) {
        const auto& t = *options.Trns;
        if (image.ColorType == 3) {
            for (auto a : t) alphas.push_back(png_byte(a));
            png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
        } else {
            if (image.ColorType == 0) trnsColor.gray = t.at(0);
            else trnsColor = png_color_16{0, t.at(0), t.at(1), t.at(2), 0};
            png_set_tRNS(png, info, nullptr, 0, &trnsColor);
        }
    }
    png_color_16 background{};
    if (options.Bkgd) {
        const auto& b = *options.Bkgd;
        if (image.ColorType == 3) background.index = png_byte(b.at(0));
        else if (image.ColorType == 0 || image.ColorType == 4) background.gray = b.at(0);
        else background = png_color_16{0, b.at(0), b.at(1), b.at(2), 0};
        png_set_bKGD(png, info, &background);
    }

    std::vector<Bytes> rows;
    std::vector<png_bytep> pointers;
    for (std::uint32_t y = 0; y < image.Height; ++y) rows.push_back(PackRow(image, y));
    for (auto& r : rows) pointers.push_back(r.data());
    // libpng keeps these pointers and not the pixels, so rows and pointers must live until
    // png_write_png returns.
    png_set_rows(png, info, pointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return out;
}

TSourceImage RandomImage(std::uint32_t width, std::uint32_t height, int colorType, int bitDepth, std::uint32_t seed,
                         int paletteSize)
{
    TSourceImage image;
    image.Width = width;
    image.Height = height;
    image.ColorType = colorType;
    image.BitDepth = bitDepth;
    std::mt19937 random(seed);
    // The number of possible values: 256 at depth 8 and 65536 at depth 16, whose highest value
    // 65535 still fits a sample. For colour type 3 it is the palette size, which must be at least
    // 1 because it serves as a divisor.
    const std::uint32_t limit = colorType == 3 ? std::uint32_t(paletteSize) : (std::uint32_t(1) << bitDepth);
    const std::size_t count = std::size_t(width) * height * std::size_t(image.SamplesPerPixel());
    for (std::size_t i = 0; i < count; ++i) {
        // Some extremes among the random values, where rounding shows.
        const std::uint32_t pick = random() % 8;
        // About one sample in eight is forced to 0 and one in eight to the highest value; the
        // others draw a second random number.
        const std::uint32_t v = pick == 0 ? 0 : pick == 1 ? limit - 1 : random() % limit;
        image.Samples.push_back(std::uint16_t(v));
    }
    for (int i = 0; i < paletteSize * 3; ++i) image.Palette.push_back(std::uint8_t(random()));
    return image;
}

}  // namespace pngtest
