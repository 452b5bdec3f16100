// Transparency as libpng sees it: small pictures of every colour type and
// depth, with and without tRNS, drawn over two background colours. Where
// libpng's pixel is fully transparent the drawing shows the background
// exactly; every other pixel is libpng's colour, copied where the picture has
// no transparency and blended by its alpha where it has.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "png/AlphaBlend.h"
#include "png/ColorManager.h"
#include "png/PNGGraphic.h"
#include "support/LibpngDecoder.h"
#include "support/LibpngEncoder.h"
#include "support/Load.h"

namespace {

using pngtest::TEncodeOptions;
using pngtest::TSourceImage;

constexpr std::uint32_t W = 7, H = 3;

struct TCase {
    std::string Name;
    int ColorType;
    int BitDepth;
    std::optional<std::vector<std::uint16_t>> Trns;
    std::optional<std::uint32_t> Gamma;
    // Samples in file order; empty for a pattern over the depth's range in
    // which every third pixel equals the tRNS key.
    std::vector<std::uint16_t> Samples;
    bool Interlace = false;
};

TSourceImage Picture(const TCase& c)
{
    TSourceImage image;
    image.Width = W;
    image.Height = H;
    image.ColorType = c.ColorType;
    image.BitDepth = c.BitDepth;
    const int spp = image.SamplesPerPixel();
    const std::uint32_t top = std::min<std::uint32_t>((1u << c.BitDepth) - 1, c.ColorType == 3 ? 5 : 65535);
    if (c.ColorType == 3) {
        image.Palette = {200, 10, 30, 0, 250, 90, 70, 70, 255, 255, 255, 255, 1, 2, 3, 128, 64, 32};
        image.Palette.resize(3 * std::min<std::size_t>(6, std::size_t(1) << c.BitDepth));
    }
    image.Samples = c.Samples;
    const bool pattern = c.Samples.empty();
    for (std::uint32_t i = 0; pattern && i < W * H; ++i)
        for (int s = 0; s < spp; ++s) {
            const bool key = c.Trns && c.ColorType != 3 && i % 3 == 0;
            const std::uint32_t v = key ? (*c.Trns)[std::size_t(s)] : (i * 37 + std::uint32_t(s) * 11 + 5) % (top + 1);
            image.Samples.push_back(std::uint16_t(v));
        }
    return image;
}

std::vector<TCase> Cases()
{
    using V = std::vector<std::uint16_t>;
    std::vector<TCase> cases;
    for (int depth : {1, 2, 4, 8, 16}) {
        const auto d = std::to_string(depth);
        cases.push_back({"gray " + d, 0, depth, {}, {}, {}});
        cases.push_back({"gray " + d + " with a key", 0, depth, V{std::uint16_t((1u << depth) / 3)}, {}, {}});
    }
    for (int depth : {8, 16}) {
        const auto d = std::to_string(depth);
        const auto top = std::uint16_t((1u << depth) - 1);
        cases.push_back({"RGB " + d, 2, depth, {}, {}, {}});
        cases.push_back({"RGB " + d + " with a key", 2, depth, V{top, std::uint16_t(top / 2), 1}, {}, {}});
        cases.push_back({"gray with alpha " + d, 4, depth, {}, {}, {}});
        cases.push_back({"RGB with alpha " + d, 6, depth, {}, {}, {}});
    }
    for (int depth : {1, 2, 4, 8}) {
        const auto d = std::to_string(depth);
        cases.push_back({"palette " + d, 3, depth, {}, {}, {}});
        // Fewer alphas than entries (past them opaque); a 1-bit picture reaches two.
        cases.push_back({"palette " + d + " with tRNS", 3, depth, depth == 1 ? V{0} : V{0, 128, 255, 1}, {}, {}});
    }
    // Near the key at 16 bits: only the key itself is transparent, though
    // all of them are one colour at 8 bits.
    cases.push_back({"gray 16, colours near the key", 0, 16, V{0x1234}, {},
                     V{0x1234, 0x1235, 0x12FF, 0x1233, 0x1200, 0x1234, 0x1334}});
    cases.push_back({"RGB 16, colours near the key", 2, 16, V{0x1234, 0x5678, 0x9ABC}, {},
                     V{0x1234, 0x5678, 0x9ABC, 0x1234, 0x5678, 0x9ABD, 0x1234, 0x5679, 0x9ABC, 0x1235, 0x5678,
                       0x9ABC, 0x12FF, 0x5678, 0x9ABC, 0x1234, 0x5678, 0x9ABC, 0x0000, 0x0000, 0x0000}});
    // With gamma, the key is still compared with the file's samples.
    cases.push_back({"gray 8 with a key and gamma", 0, 8, V{100}, 50000, {}});
    cases.push_back({"gray 2 with a key and gamma", 0, 2, V{1}, 45455, {}});
    cases.push_back({"RGB 8 with a key and gamma", 2, 8, V{255, 127, 1}, 100000, {}});
    cases.push_back({"palette 4 with tRNS and gamma", 3, 4, V{10, 0, 200}, 50000, {}});
    cases.push_back({"gray with alpha 16 and gamma", 4, 16, {}, 50000, {}});
    TCase interlaced{"palette 8 with tRNS, interlaced", 3, 8, V{0, 77, 255, 3, 9}, {}, {}};
    interlaced.Interlace = true;
    cases.push_back(interlaced);
    return cases;
}

// Fills the first rows' sample lists of a picture given only a prefix.
void Complete(TCase& c)
{
    if (c.Samples.empty()) return;
    TSourceImage shape;
    shape.ColorType = c.ColorType;
    const std::size_t want = std::size_t(W) * H * std::size_t(shape.SamplesPerPixel());
    for (std::size_t i = c.Samples.size(); i < want; ++i) c.Samples.push_back(c.Samples[i % 3]);
}

TEST(PngTransparency, DrawnLikeLibpngOverTwoBackgrounds)
{
    const platform::TColor backgrounds[] = {platform::RGB(255, 255, 255), platform::RGB(20, 140, 60)};
    for (TCase c : Cases()) {
        SCOPED_TRACE(c.Name);
        Complete(c);
        TEncodeOptions options;
        options.Trns = c.Trns;
        options.Gamma = c.Gamma;
        options.Interlace = c.Interlace;
        const pngtest::Bytes file = pngtest::EncodeWithLibpng(Picture(c), options);
        const pngtest::TDecodedImage reference = pngtest::DecodeWithLibpng(file);
        ASSERT_EQ(reference.Error, "");
        png::TPNGGraphic picture;
        ASSERT_EQ(pngtest::LoadOutcome(picture, file), "ok");

        const bool transparency = c.ColorType == 4 || c.ColorType == 6 || c.Trns.has_value();
        EXPECT_EQ(picture.PixelFormat() == platform::TPixelFormat::pf32bit, transparency);
        png::TColorManager gamma;
        if (c.Gamma) gamma.SetGammaPair(float(*c.Gamma / 100000.0), 2.2f);
        auto colour = [&](std::uint16_t v) {
            const auto c8 = std::uint8_t(v / 257);
            return c.Gamma ? gamma.GammaTable()[c8] : c8;
        };

        int transparent = 0;
        for (const platform::TColor background : backgrounds) {
            platform::TBitmap canvas;
            canvas.SetPixelFormat(platform::TPixelFormat::pf32bit);
            canvas.SetSize(std::int32_t(W), std::int32_t(H));
            canvas.Canvas().Brush.Color = background;
            canvas.Canvas().FillRect(platform::Rect(0, 0, std::int32_t(W), std::int32_t(H)));
            picture.DrawToCanvas(canvas.Canvas(), platform::Rect(0, 0, std::int32_t(W), std::int32_t(H)));

            const std::uint8_t d[3] = {platform::GetBValue(background), platform::GetGValue(background),
                                       platform::GetRValue(background)};
            for (std::uint32_t y = 0; y < H; ++y)
                for (std::uint32_t x = 0; x < W; ++x) {
                    const std::uint16_t* p = reference.Pixel(x, y);
                    const std::uint8_t s[3] = {colour(p[2]), colour(p[1]), colour(p[0])};
                    const auto a = std::uint8_t(p[3] / 257);
                    const std::uint8_t* shown = canvas.ScanLine(std::int32_t(y)) + 4 * x;
                    transparent += a == 0;
                    for (int k = 0; k < 3; ++k) {
                        // Clear shows the background, opaque libpng's own colour,
                        // and only the alphas between go through the blend.
                        const std::uint8_t want = a == 0     ? d[k]
                                                  : a == 255 ? s[k]
                                                             : png::BlendChannel(s[k], d[k], a);
                        ASSERT_EQ(int(shown[k]), int(want)) << "pixel " << x << "," << y << " byte " << k;
                    }
                }
        }
        // Every picture with a key or alphas has transparent pixels to show.
        if (c.Trns) {
            EXPECT_GT(transparent, 0);
        }
    }
}

}  // namespace
