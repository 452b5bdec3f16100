// The colour manager's converters for CMYK, CIE L*a*b*, YCbCr and photo YCC
// input into RGB-order or BGR-order output, and the YCC lookup tables.
//
// Shared rules: 8 or 16 bits per sample on each side (other depths write
// nothing); 16-bit samples in the host's order on both sides, cfByteSwap and
// cfApplyGamma ignored; 3 colour samples per target pixel, plus an alpha
// sample when OutputFlags has cfHasAlpha that is never written. Unless a
// converter says otherwise, 16-bit output is the 8-bit result × 257.
//
// Sources: CMYK reads four planes when given exactly four pointers, else
// interleaved pixels of 4 samples; L*a*b* and YCC read three planes when
// given more than one pointer (too few planes convert nothing), else
// interleaved pixels of 3 samples.
#include <cmath>
#include <cstdint>
#include <vector>

#include "png/ColorManager.h"
#include "png/ColorManagerLoops.h"

namespace png {

using detail::TSampleCursor;
using detail::IsWideDepth;
using detail::WalkRun;
using detail::WithWideDepths;
using detail::WithBool;

namespace {


// Colours computed in byte precision reach the target depth here: 200 stays 200 for 8-bit output
// and becomes 200 × 257 = 51400 for 16-bit output, so 255 maps exactly to 65535.
template <typename OutT> OutT FromByte(std::uint8_t v)
{
    if constexpr (sizeof(OutT) == 1)
        return v;
    else
        return detail::Widen8(v);
}

// redAt and blueAt are sample indices, 0 or 2, while green sits at index 1 in both orders. With
// 16-bit output and redAt 2, red goes to byte 4, green to byte 2 and blue to byte 0. A fourth
// sample in the pixel is left as it was.
template <typename OutT> void StoreColour(std::uint8_t* px, unsigned redAt, unsigned blueAt, OutT red, OutT green,
                                          OutT blue)
{
    detail::Store<OutT>(px + redAt * sizeof(OutT), red);
    detail::Store<OutT>(px + sizeof(OutT), green);
    detail::Store<OutT>(px + blueAt * sizeof(OutT), blue);
}

// One colour from ink `s` and black `k`: the ink's share not covered by
// black, plus black, taken away from white.
template <typename InT, typename OutT> OutT InkToColour(InT s, InT k)
{
    if constexpr (sizeof(InT) == 1) {
        // For s = 200 and k = 100 the product term is 78, so covered is 200 − 78 + 100 = 222 and
        // the colour is 33. Full ink or full black gives covered = 255 and thus colour 0.
        const std::int32_t covered = s - MulDivWord(s, k, 255) + k;
        return FromByte<OutT>(ClampToByte(255 - covered));
    } else {
        const std::uint16_t t = MulDivWord(s, k, 65535);
        // The sum is formed in int. The product term keeps it at or below 65535, so the conversion
        // back to a word loses nothing.
        const std::uint16_t u = std::uint16_t(s - t + k);
        // The covered amount is narrowed first and then taken from 255, and this order affects the
        // result: u = 300 narrows to 1 and gives 254, whereas narrowing 65535 − 300 would give
        // 253.
        if constexpr (sizeof(OutT) == 1)
            return ClampToByte(255 - MulDivWord(u, 255, 65535));
        else
            return std::uint16_t(65535 - u);
    }
}

template <typename InT, typename OutT>
void CMYKLoop(TSampleCursor src, std::uint8_t* out, std::size_t outPixelBytes, unsigned redAt, unsigned blueAt,
              std::uint32_t count, std::uint8_t mask)
{
    WalkRun(count, mask, [&](std::uint32_t i) {
        const InT k = src.Get<InT>(3);
        // The target address comes from the position i, but the source moves only when the body
        // runs. With mask 0xAA, target pixels 0, 2 and 4 receive source pixels 0, 1 and 2, and the
        // pixels between them keep their contents.
        StoreColour<OutT>(out + std::size_t(i) * outPixelBytes, redAt, blueAt, InkToColour<InT, OutT>(src.Get<InT>(0), k),
                          InkToColour<InT, OutT>(src.Get<InT>(1), k), InkToColour<InT, OutT>(src.Get<InT>(2), k));
        src.Next();
    });
}

// A byte of L*a*b* → RGB: 255 × the linear value, rounded and clamped.
std::uint8_t LinearToByte(double v) { return ClampToByte(detail::ClampedNearest(255.0 * v, -1.0, 256.0)); }

// Each pixel goes from L*a*b* to x, y, z relative to white, then through a 3 × 3 matrix to linear
// RGB, and is rounded to bytes before any widening. No gamma curve is applied to the result.
template <typename InT, typename OutT>
void LabLoop(TSampleCursor src, std::uint8_t* out, std::size_t outPixelBytes, unsigned redAt, unsigned blueAt,
             bool offsetChroma, bool scaledLightness, std::uint32_t count, std::uint8_t mask)
{
    WalkRun(count, mask, [&](std::uint32_t i) {
        double l = src.Get<InT>(0);
        const InT rawA = src.Get<InT>(1);
        const InT rawB = src.Get<InT>(2);
        src.Next();
        double a, b;
        // The two 8-bit chroma encodings read the same byte differently: 200 means 72 with the
        // offset and −56 as a signed byte.
        if (offsetChroma) {
            a = double(rawA) - 128.0;
            b = double(rawB) - 128.0;
        } else if constexpr (sizeof(InT) == 1) {
            a = std::int8_t(rawA);
            b = std::int8_t(rawB);
        } else {
            // Without the offset, 16-bit chroma is read as signed words, the
            // wide form of the signed bytes above.
            a = std::int16_t(rawA);
            b = std::int16_t(rawB);
        }
        // The formulas below expect lightness from 0 to 100, so a scaled byte of 255 becomes 100.
        if (scaledLightness)
            l /= 2.55;

        double x, y, z;
        // Dark colours use a straight line in place of the cube. Both branches give y ≈ 0.008856
        // at this threshold, so there is no visible step; the divisors 3893.5 and 1557.4 are 500
        // and 200 times the line's slope of about 7.787. Changing one constant alone would break
        // the join.
        if (l < 7.9996) {
            y = l / 903.3;
            x = y + a / 3893.5;
            z = y - b / 1557.4;
        } else {
            const double f = (l + 16.0) / 116.0;
            const double fx = f + a / 500.0;
            const double fz = f - b / 200.0;
            x = fx * fx * fx;
            y = f * f * f;
            z = fz * fz * fz;
        }
        // Each row's coefficients add up to about 1, so white (l = 100, a = b = 0, hence x = y = z
        // = 1) yields 255 in all three channels. Colours outside the RGB range give negative or
        // too large values, which LinearToByte clamps.
        const std::uint8_t red = LinearToByte(2.998 * x - 1.458 * y - 0.541 * z);
        const std::uint8_t green = LinearToByte(-0.952 * x + 1.893 * y + 0.059 * z);
        const std::uint8_t blue = LinearToByte(0.099 * x - 0.198 * y + 1.099 * z);
        StoreColour<OutT>(out + std::size_t(i) * outPixelBytes, redAt, blueAt, FromByte<OutT>(red),
                          FromByte<OutT>(green), FromByte<OutT>(blue));
    });
}

// Borrowed pointers to the manager's four tables of 256 entries each. They hold only until
// BuildYCCTables replaces those vectors.
struct TYCCTables {
    const std::int32_t* CrToRed;
    const std::int32_t* CbToBlue;
    const std::int32_t* CrToGreen;
    const std::int32_t* CbToGreen;
};

template <typename InT, typename OutT>
void YCCTableLoop(TSampleCursor src, std::uint8_t* out, std::size_t outPixelBytes, unsigned redAt, unsigned blueAt,
                  const TYCCTables& t, std::uint32_t count, std::uint8_t mask)
{
    // Words are reduced to bytes before the lookup, which keeps every table index within 0 to 255
    // and lets 16-bit input share the 8-bit tables.
    auto narrow = [](InT v) -> std::uint8_t {
        if constexpr (sizeof(InT) == 1)
            return v;
        else
            return detail::Narrow16(v);
    };
    WalkRun(count, mask, [&](std::uint32_t i) {
        const std::int32_t y = narrow(src.Get<InT>(0));
        const std::uint8_t cb = narrow(src.Get<InT>(1));
        const std::uint8_t cr = narrow(src.Get<InT>(2));
        src.Next();
        const std::uint8_t blue = ClampToByte(y + t.CbToBlue[cb]);
        // The green tables hold already negated values, so both contributions are added. The sum
        // is formed in 32 bits and clamped once, at the end.
        const std::uint8_t green = ClampToByte(y + t.CbToGreen[cb] + t.CrToGreen[cr]);
        const std::uint8_t red = ClampToByte(y + t.CrToRed[cr]);
        StoreColour<OutT>(out + std::size_t(i) * outPixelBytes, redAt, blueAt, FromByte<OutT>(red),
                          FromByte<OutT>(green), FromByte<OutT>(blue));
    });
}

// 16 to 16 bits uses one fixed formula for both YCC layouts; the chroma
// centres are photo YCC's 156 and 137 scaled by 257.
void YCCWideLoop(TSampleCursor src, std::uint8_t* out, std::size_t outPixelBytes, unsigned redAt, unsigned blueAt,
                 std::uint32_t count, std::uint8_t mask)
{
    WalkRun(count, mask, [&](std::uint32_t i) {
        // The luma product is made in float and only then widened; doing it in double could change
        // results that lie close to a rounding boundary. At neutral chroma, a sample of 48000
        // gives 65203 in all three channels.
        const float y = 1.3584f * float(src.Get<std::uint16_t>(0));
        const double c1 = double(src.Get<std::uint16_t>(1)) - 40092.0;
        const double c2 = double(src.Get<std::uint16_t>(2)) - 35209.0;
        src.Next();
        // Clamping comes before the cast to a word, because bright pixels exceed the range: a luma
        // sample of 65535 alone scales to about 89022, which would wrap round instead of
        // saturating at 65535.
        const auto blue = std::uint16_t(detail::ClampedNearest(double(y) + 2.2179 * c1, 0.0, 65535.0));
        const auto green =
            std::uint16_t(detail::ClampedNearest(double(y) - 0.4302726 * c1 - 0.9271435 * c2, 0.0, 65535.0));
        const auto red = std::uint16_t(detail::ClampedNearest(double(y) + 1.8215 * c2, 0.0, 65535.0));
        StoreColour<std::uint16_t>(out + std::size_t(i) * outPixelBytes, redAt, blueAt, red, green, blue);
    });
}

}  // namespace

void TColorManager::ConvertCMYK(TSource Source, void* Target, std::uint32_t Count, std::uint8_t Mask, bool rgbOrder)
{
    if (!IsWideDepth(FInputSampleBits) || !IsWideDepth(FOutputSampleBits))
        return;
    TSampleCursor src;
    // Any pointer count other than four selects interleaved reading from the first pointer; an
    // empty source ends the call. The pointers themselves are not checked for null, so the caller
    // must supply valid ones.
    if (!detail::MakeCursor(Source, Source.size() == 4, 4, 4, FInputSampleBits / 8, src))
        return;
    // The alpha sample only widens the stride: 16-bit output takes 8 bytes per pixel with it and 6
    // without.
    const std::size_t outPixelBytes = std::size_t(HasFlag(FOutputFlags, cfHasAlpha) ? 4 : 3) * (FOutputSampleBits / 8);
    auto* out = static_cast<std::uint8_t*>(Target);
    // The two lambda arguments carry only their types, which select the loop instantiation; their
    // values are unused.
    WithWideDepths(FInputSampleBits, FOutputSampleBits, [&](auto inSample, auto outSample) {
        CMYKLoop<decltype(inSample), decltype(outSample)>(src, out, outPixelBytes, rgbOrder ? 0 : 2, rgbOrder ? 2 : 0,
                                                          Count, Mask);
    });
}

void TColorManager::ConvertLab(TSource Source, void* Target, std::uint32_t Count, std::uint8_t Mask, bool rgbOrder)
{
    if (!IsWideDepth(FInputSampleBits) || !IsWideDepth(FOutputSampleBits))
        return;
    TSampleCursor src;
    // Two pointers count as planar but do not cover three samples, so MakeCursor fails and the
    // target stays untouched.
    if (!detail::MakeCursor(Source, Source.size() > 1, 3, 3, FInputSampleBits / 8, src))
        return;
    const std::size_t outPixelBytes = std::size_t(HasFlag(FOutputFlags, cfHasAlpha) ? 4 : 3) * (FOutputSampleBits / 8);
    const bool offsetChroma = HasFlag(FInputFlags, cfOffsetChroma);
    const bool scaledLightness = HasFlag(FInputFlags, cfScaledLightness);
    auto* out = static_cast<std::uint8_t*>(Target);
    WithWideDepths(FInputSampleBits, FOutputSampleBits, [&](auto inSample, auto outSample) {
        LabLoop<decltype(inSample), decltype(outSample)>(src, out, outPixelBytes, rgbOrder ? 0 : 2, rgbOrder ? 2 : 0,
                                                         offsetChroma, scaledLightness, Count, Mask);
    });
}

void TColorManager::ConvertYCC(TSource Source, void* Target, std::uint32_t Count, std::uint8_t Mask, bool rgbOrder)
{
    if (!IsWideDepth(FInputSampleBits) || !IsWideDepth(FOutputSampleBits))
        return;
    TSampleCursor src;
    if (!detail::MakeCursor(Source, Source.size() > 1, 3, 3, FInputSampleBits / 8, src))
        return;
    const std::size_t outPixelBytes = std::size_t(HasFlag(FOutputFlags, cfHasAlpha) ? 4 : 3) * (FOutputSampleBits / 8);
    const unsigned redAt = rgbOrder ? 0 : 2;
    const unsigned blueAt = rgbOrder ? 2 : 0;
    auto* out = static_cast<std::uint8_t*>(Target);
    // This path comes before the table check because it needs no tables, and so the weights and
    // the input layout have no influence on it.
    if (FInputSampleBits == 16 && FOutputSampleBits == 16) {
        YCCWideLoop(src, out, outPixelBytes, redAt, blueAt, Count, Mask);
        return;
    }
    // The selection builds the tables before it binds this converter.
    if (FCrToRed.size() != 256 || FCbToBlue.size() != 256 || FCrToGreen.size() != 256 || FCbToGreen.size() != 256)
        return;
    const TYCCTables tables{FCrToRed.data(), FCbToBlue.data(), FCrToGreen.data(), FCbToGreen.data()};
    WithWideDepths(FInputSampleBits, FOutputSampleBits, [&](auto inSample, auto outSample) {
        using InT = decltype(inSample);
        using OutT = decltype(outSample);
        // WithWideDepths instantiates this lambda for all four depth pairs; the condition keeps
        // the table loop from being generated for 16 to 16 bits, which has already returned above.
        if constexpr (!(sizeof(InT) == 2 && sizeof(OutT) == 2))
            YCCTableLoop<InT, OutT>(src, out, outPixelBytes, redAt, blueAt, tables, Count, Mask);
    });
}

// Derives the four chroma tables from the luma weights and the input layout, so it has to run
// again after either changes and before ConvertYCC uses the tables. The green weight must not be
// zero, since two factors divide by it.
void TColorManager::BuildYCCTables()
{
    const float kr = FYCbCrWeights[0];
    const float kg = FYCbCrWeights[1];
    const float kb = FYCbCrWeights[2];
    // With weights 0.299, 0.587 and 0.114, toRed is 1.402 and redToGreen about 0.714. A Cr of 228
    // centred on 128 then adds 140 to red and −71 to green.
    const float toRed = 2.0f - 2.0f * kr;
    const float redToGreen = kr * toRed / kg;
    const float toBlue = 2.0f - 2.0f * kb;
    const float blueToGreen = kb * toBlue / kg;
    // Every layout other than slYCbCr gets the centres 137 and 156. At its centre a table entry is
    // 0, so neutral chroma leaves luma unchanged.
    const int crCentre = FInputLayout == TSampleLayout::slYCbCr ? 128 : 137;
    const int cbCentre = FInputLayout == TSampleLayout::slYCbCr ? 128 : 156;

    // The tables are filled as locals and moved into the members at the end, so a failed
    // allocation leaves the previous set intact.
    std::vector<std::int32_t> crToRed(256), cbToBlue(256), crToGreen(256), cbToGreen(256);
    for (int i = 0; i < 256; ++i) {
        crToRed[i] = std::int32_t(detail::Nearest(double(i - crCentre) * toRed));
        cbToBlue[i] = std::int32_t(detail::Nearest(double(i - cbCentre) * toBlue));
        crToGreen[i] = -std::int32_t(detail::Nearest(double(i - crCentre) * redToGreen));
        cbToGreen[i] = -std::int32_t(detail::Nearest(double(i - cbCentre) * blueToGreen));
    }
    FCrToRed = std::move(crToRed);
    FCbToBlue = std::move(cbToBlue);
    FCrToGreen = std::move(crToGreen);
    FCbToGreen = std::move(cbToGreen);
}

}  // namespace png
