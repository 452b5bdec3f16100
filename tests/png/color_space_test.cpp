// The colour manager's CMYK, L*a*b* and YCC converters and the YCC tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "png/ColorManager.h"

namespace {

using png::TColorManager;
using png::TConvertFlags;
using png::TSampleLayout;
using Bytes = std::vector<std::uint8_t>;
using L = TSampleLayout;

// One conversion and the bytes it must leave behind. The length of Expected also sets the size of
// the target buffer, so it must span whole output pixels, the alpha sample included.
struct TCase {
    const char* Name;
    TSampleLayout InLayout;
    std::uint8_t InBits;
    TSampleLayout OutLayout;
    std::uint8_t OutBits;
    TConvertFlags InFlags;
    std::vector<Bytes> Source;  // one interleaved row, or one buffer per plane
    std::uint32_t Count;
    Bytes Expected;             // target prefilled with 0xEE
};

Bytes ConvertCase(const TCase& c)
{
    // A new manager for each case, so no layout, flag or table carries over from the case before.
    TColorManager cm;
    cm.SetInputLayout(c.InLayout);
    cm.SetInputSampleBits(c.InBits);
    cm.SetOutputLayout(c.OutLayout);
    cm.SetOutputSampleBits(c.OutBits);
    cm.SetInputFlags(c.InFlags);
    // Gamma is set on purpose: these converters ignore it.
    cm.SetOutputFlags(png::cfApplyGamma);
    // The length of this vector is what tells an interleaved row from separate planes. The
    // pointers refer to buffers owned by the case, which outlives the call.
    std::vector<const void*> planes;
    for (const auto& p : c.Source)
        planes.push_back(p.data());
    // Bytes the converter does not write stay 0xEE, which shows both a refused conversion and an
    // alpha sample left alone.
    Bytes target(c.Expected.size(), 0xEE);
    cm.ConvertPixels(planes, target.data(), c.Count, 0xFF);
    return target;
}

void RunAll(std::initializer_list<TCase> cases)
{
    // A mismatch does not stop the loop; the printed name tells which case failed.
    for (const auto& c : cases)
        EXPECT_EQ(ConvertCase(c), c.Expected) << c.Name;
}

// Little-endian bytes of 16-bit words.
Bytes Words(std::initializer_list<std::uint16_t> words)
{
    Bytes out;
    for (auto w : words) {
        out.push_back(std::uint8_t(w));
        out.push_back(std::uint8_t(w >> 8));
    }
    return out;
}

TEST(ColorSpaceCMYK, InksAndBlackTakeAwayFromWhite)
{
    const auto swap = png::cfByteSwap;
    // Each colour is 255 − (ink − ink·K÷255 + K). 16 to 16 uses 65535 instead: 32768 − 128 + 256 =
    // 32896, and 65535 − 32896 = 0x7F7F, the last word in BGR order. In 16 to 8, 0x8000 scales to
    // 127.5 and the expected 128 is 255 − 127, so the fraction is dropped.
    RunAll({
        {"no ink is white", L::slCMYK, 8, L::slBGR, 8, {}, {{0, 0, 0, 0}}, 1, {255, 255, 255}},
        {"full black", L::slCMYK, 8, L::slBGR, 8, {}, {{0, 0, 0, 255}}, 1, {0, 0, 0}},
        {"full cyan takes red", L::slCMYK, 8, L::slRGB, 8, {}, {{255, 0, 0, 0}}, 1, {0, 255, 255}},
        {"full yellow takes blue", L::slCMYK, 8, L::slRGB, 8, {}, {{0, 0, 255, 0}}, 1, {255, 255, 0}},
        {"half cyan", L::slCMYK, 8, L::slBGR, 8, {}, {{128, 0, 0, 0}}, 1, {255, 255, 127}},
        // 255 − (128 − 128·128÷255 + 128) = 255 − (128 − 64 + 128) = 63.
        {"half cyan, half black", L::slCMYK, 8, L::slRGB, 8, {}, {{128, 0, 0, 128}}, 1, {63, 127, 127}},
        // 255 − (100 − 100·230÷255 + 230) = 255 − (100 − 90 + 230) = 15.
        {"light cyan, dark black", L::slCMYK, 8, L::slRGB, 8, {}, {{100, 0, 0, 230}}, 1, {15, 25, 25}},
        {"8 to 16", L::slCMYK, 8, L::slRGB, 16, {}, {{128, 0, 255, 0}}, 1, Words({0x7F7F, 0xFFFF, 0})},
        {"16 to 8", L::slCMYK, 16, L::slRGB, 8, {}, {Words({0x8000, 0, 0xFFFF, 0})}, 1, {128, 255, 0}},
        {"16 to 16", L::slCMYK, 16, L::slBGR, 16, {}, {Words({0x8000, 0, 0, 0x100})}, 1,
         Words({0xFEFF, 0xFEFF, 0x7F7F})},
        // Byte swap is not honoured: the same words as without it.
        {"16 to 16 ignores byte swap", L::slCMYK, 16, L::slBGR, 16, swap, {Words({0x8000, 0, 0, 0x100})}, 1,
         Words({0xFEFF, 0xFEFF, 0x7F7F})},
        {"four planes", L::slCMYK, 8, L::slRGB, 8, {}, {{255, 0}, {0, 0}, {0, 255}, {0, 0}}, 2,
         {0, 255, 255, 255, 255, 0}},
        {"4-bit input writes nothing", L::slCMYK, 4, L::slRGB, 8, {}, {{0, 0, 0, 0}}, 1, {0xEE, 0xEE, 0xEE}},
    });
}

TEST(ColorSpaceLab, LightnessAndChroma)
{
    // Scaled lightness spreads L 0 … 100 over the whole byte, so 255 is white; offset chroma puts
    // neutral at 128. Without the flags the samples are plain L and signed chroma, so 100, 0, 0 is
    // white too.
    const auto scaledOffset = png::cfScaledLightness | png::cfOffsetChroma;
    // Two buffers are neither an interleaved row nor a full set of three planes, so nothing is
    // written. 16-bit output repeats the 8-bit result in both bytes: 47 × 257 = 0x2F2F.
    RunAll({
        {"scaled white", L::slCIELab, 8, L::slBGR, 8, scaledOffset, {{255, 128, 128}}, 1, {255, 255, 255}},
        {"scaled black", L::slCIELab, 8, L::slBGR, 8, scaledOffset, {{0, 128, 128}}, 1, {0, 0, 0}},
        {"L 100, signed chroma 0", L::slCIELab, 8, L::slRGB, 8, {}, {{100, 0, 0}}, 1, {255, 255, 255}},
        // f = 66 ÷ 116, Y = f³ = 0.18419: every colour 255 × 0.184 = 47.
        {"L 50 is linear gray 47", L::slCIELab, 8, L::slRGB, 8, {}, {{50, 0, 0}}, 1, {47, 47, 47}},
        // Below 7.9996 the linear branch: Y = 5 ÷ 903.3, 255 × Y = 1.41.
        {"L 5, linear branch", L::slCIELab, 8, L::slRGB, 8, {}, {{5, 0, 0}}, 1, {1, 1, 1}},
        {"16-bit input with offset chroma", L::slCIELab, 16, L::slRGB, 8, png::cfOffsetChroma,
         {Words({100, 128, 128})}, 1, {255, 255, 255}},
        {"16-bit output", L::slCIELab, 8, L::slRGB, 16, {}, {{50, 0, 0}}, 1, Words({47 * 257, 47 * 257, 47 * 257})},
        // Results far out of range clamp instead of overflowing.
        {"huge lightness clamps", L::slCIELab, 16, L::slBGR, 8, {}, {Words({65535, 0, 0})}, 1, {255, 255, 255}},
        {"three planes", L::slCIELab, 8, L::slRGB, 8, scaledOffset, {{255, 0}, {128, 128}, {128, 128}}, 2,
         {255, 255, 255, 0, 0, 0}},
        {"two planes convert nothing", L::slCIELab, 8, L::slRGB, 8, scaledOffset, {{255}, {128}}, 1,
         {0xEE, 0xEE, 0xEE}},
        {"2-bit output writes nothing", L::slCIELab, 8, L::slRGB, 2, scaledOffset, {{255, 128, 128}}, 1,
         {0xEE, 0xEE, 0xEE}},
    });
}

TEST(ColorSpaceLab, SixteenBitChromaWithoutOffsetIsSigned)
{
    // a* = −40, b* = +30 as signed bytes and as signed words give one colour.
    const TCase bytes{"", L::slCIELab, 8, L::slRGB, 8, {}, {{60, 0xD8, 30}}, 1, Bytes(3)};
    // The word must be read as signed: 0xFFD8 is 65496 − 65536 = −40, just as the byte 0xD8 is 216
    // − 256.
    const TCase words{"", L::slCIELab, 16, L::slRGB, 8, {}, {Words({60, 0xFFD8, 30})}, 1, Bytes(3)};
    const Bytes colour = ConvertCase(bytes);
    EXPECT_EQ(ConvertCase(words), colour);
    // This also rules out two refused conversions: both would return the gray 0xEE prefill and
    // pass the equality above.
    EXPECT_GT(colour[1], colour[0]) << "negative a* is towards green";
}

TEST(ColorSpaceYCC, TablesFollowLayoutAndWeights)
{
    TColorManager cm;
    cm.SetInputLayout(L::slYCbCr);
    Bytes target(3);
    // The converted pixel is not checked. The call comes first because the tables are read as they
    // stand after a conversion with the layout just set.
    cm.ConvertPixels(Bytes{0, 0, 0}.data(), target.data(), 1, 0xFF);
    // A fatal check, since the lines below index up to 255.
    ASSERT_EQ(cm.CrToRed().size(), 256u);
    EXPECT_EQ(cm.CrToRed()[128], 0);
    EXPECT_EQ(cm.CrToRed()[255], 178);     // 127 × 1.402
    // −226.816 becomes −227 and, below, −43.7 becomes −44: entries are rounded to nearest, not cut
    // towards zero.
    EXPECT_EQ(cm.CbToBlue()[0], -227);     // −128 × 1.772
    EXPECT_EQ(cm.CrToGreen()[0], 91);      // −(−128 × 0.714136)
    EXPECT_EQ(cm.CbToGreen()[255], -44);   // −(127 × 0.344136)

    // The same manager changes layout, so the tables must be rebuilt. Photo YCC has its zero
    // points at 137 for Cr and 156 for Cb; a leftover YCbCr table would give 9 × 1.402, about 13,
    // at index 137.
    cm.SetInputLayout(L::slPhotoYCC);
    cm.ConvertPixels(Bytes{0, 0, 0}.data(), target.data(), 1, 0xFF);
    EXPECT_EQ(cm.CrToRed()[137], 0);
    EXPECT_EQ(cm.CbToBlue()[156], 0);
    EXPECT_EQ(cm.CrToGreen()[137], 0);
    EXPECT_EQ(cm.CbToGreen()[156], 0);
    EXPECT_EQ(cm.CrToRed()[255], 165);     // 118 × 1.402
}

TEST(ColorSpaceYCC, LumaPlusChromaContributions)
{
    // With 8-bit output each colour is luma plus table entries, then clamped: for 255, 128, 255
    // red is 255 + 178, cut to 255, and green 255 − 91 = 164. The 16 to 16 path uses centres 40092
    // and 35209 for both layouts; all-zero input leaves green at 0.43027 × 40092 + 0.92714 × 35209
    // = 49894, while red and blue fall below 0.
    RunAll({
        {"YCbCr gray 128", L::slYCbCr, 8, L::slBGR, 8, {}, {{128, 128, 128}}, 1, {128, 128, 128}},
        {"YCbCr red clamps", L::slYCbCr, 8, L::slRGB, 8, {}, {{255, 128, 255}}, 1, {255, 164, 255}},
        // Cr 200: red 100 + 101, green 100 − 51.
        {"YCbCr into RGB", L::slYCbCr, 8, L::slRGB, 8, {}, {{100, 128, 200}}, 1, {201, 49, 100}},
        {"YCbCr into BGR", L::slYCbCr, 8, L::slBGR, 8, {}, {{100, 128, 200}}, 1, {100, 49, 201}},
        {"photo YCC gray 100", L::slPhotoYCC, 8, L::slBGR, 8, {}, {{100, 156, 137}}, 1, {100, 100, 100}},
        {"16 to 8 narrows first", L::slYCbCr, 16, L::slRGB, 8, {}, {Words({0x6464, 0x8080, 0xC8C8})}, 1,
         {201, 49, 100}},
        {"8 to 16", L::slYCbCr, 8, L::slRGB, 16, {}, {{100, 128, 200}}, 1, Words({201 * 257, 49 * 257, 100 * 257})},
        {"16 to 16 white", L::slYCbCr, 16, L::slBGR, 16, {}, {Words({65535, 40092, 35209})}, 1,
         Words({65535, 65535, 65535})},
        {"16 to 16 photo YCC white", L::slPhotoYCC, 16, L::slRGB, 16, {}, {Words({65535, 40092, 35209})}, 1,
         Words({65535, 65535, 65535})},
        // Y' = 1.3584 × 10000 = 13584, C1 = −1000, C2 = 1001: red 13584 +
        // 1823.32, green 13584 + 430.27 − 928.07, blue 13584 − 2217.9.
        {"16 to 16 formula", L::slYCbCr, 16, L::slRGB, 16, {}, {Words({10000, 39092, 36210})}, 1,
         Words({15407, 13086, 11366})},
        {"16 to 16 clamps", L::slYCbCr, 16, L::slRGB, 16, {}, {Words({0, 0, 0})}, 1, Words({0, 49894, 0})},
        {"three planes", L::slYCbCr, 8, L::slBGR, 8, {}, {{128, 100}, {128, 156}, {128, 137}}, 2,
         {128, 128, 128, 150, 84, 113}},
        {"4-bit output writes nothing", L::slYCbCr, 8, L::slBGR, 4, {}, {{128, 128, 128}}, 1, {0xEE, 0xEE, 0xEE}},
    });
}

TEST(ColorSpaceAll, OutputAlphaSampleIsKept)
{
    // The converter steps over the fourth sample without writing it, so filling alpha is left to
    // others. The two-pixel cases show the step: the second pixel starts at byte 4.
    RunAll({
        {"CMYK into RGBA", L::slCMYK, 8, L::slRGBAlpha, 8, {}, {{255, 0, 0, 0, 0, 0, 255, 0}}, 2,
         {0, 255, 255, 0xEE, 255, 255, 0, 0xEE}},
        {"CMYK into BGRA", L::slCMYK, 8, L::slBGRAlpha, 8, {}, {{255, 0, 0, 0}}, 1, {255, 255, 0, 0xEE}},
        {"Lab into RGBA 16", L::slCIELab, 8, L::slRGBAlpha, 16, {}, {{50, 0, 0}}, 1,
         {47, 47, 47, 47, 47, 47, 0xEE, 0xEE}},
        {"YCbCr into RGBA", L::slYCbCr, 8, L::slRGBAlpha, 8, {}, {{100, 128, 200, 100, 128, 200}}, 2,
         {201, 49, 100, 0xEE, 201, 49, 100, 0xEE}},
        {"YCbCr into BGRA", L::slYCbCr, 8, L::slBGRAlpha, 8, {}, {{100, 128, 200}}, 1, {100, 49, 201, 0xEE}},
    });
}

}  // namespace
