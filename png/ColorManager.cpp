// The colour manager: settings, converter selection, the indexed, gray and
// RGB-order converters, the gamma table and the palette builders. The
// converters of the other colour spaces live in ColorSpaceConverters.cpp.
#include "png/ColorManager.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

#include "platform/core/Exceptions.h"
#include "png/ColorManagerLoops.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

// Sixteen-bit samples are words in the host's order, which the readers of
// this manager take to be least significant byte first.
static_assert(std::endian::native == std::endian::little, "the colour manager assumes a little-endian host");

namespace png {

using detail::Load16;
using detail::Store16;
using detail::Swap16;
using detail::TSampleCursor;
using detail::TSampleStep;
using detail::IsWideDepth;
using detail::WalkRun;
using detail::WithWideDepths;
using detail::WithBool;

namespace {

bool IsSampleDepth(std::uint8_t bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16; }
// The depths at which several samples share a byte, with 8 counted in as the plain one-byte case.
// This lets ReadPacked, WritePacked and the block copy handle all four with the same code.
bool IsPackedDepth(std::uint8_t bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8; }

// Grays are grouped with indices because both carry one value per pixel that has to be expanded
// before it becomes a colour. Gray with alpha counts here but not in IsIndexedOutput, so
// SelectConverter accepts it as a source and refuses it as a target for indexed or gray input.
bool IsIndexedInput(TSampleLayout l)
{
    return l == TSampleLayout::slIndexed || l == TSampleLayout::slGray || l == TSampleLayout::slGrayAlpha;
}
bool IsIndexedOutput(TSampleLayout l) { return l == TSampleLayout::slIndexed || l == TSampleLayout::slGray; }
bool HasAlphaSample(TSampleLayout l)
{
    return l == TSampleLayout::slGrayAlpha || l == TSampleLayout::slRGBAlpha || l == TSampleLayout::slBGRAlpha;
}
bool IsRGBOrder(TSampleLayout l) { return l == TSampleLayout::slRGB || l == TSampleLayout::slRGBAlpha; }
bool IsBGROrder(TSampleLayout l) { return l == TSampleLayout::slBGR || l == TSampleLayout::slBGRAlpha; }

// Clears the flag as well as setting it, so a change from a layout with alpha to one without
// leaves nothing stale. The converters read cfHasAlpha and not the layout, so this has to run
// before any of them.
void SetAlphaFlag(TConvertFlags& flags, TSampleLayout layout)
{
    if (HasAlphaSample(layout))
        flags |= cfHasAlpha;
    else
        flags &= ~cfHasAlpha;
}

// Calls f with the packed depth (1, 2, 4 or 8) as a compile-time constant.
// WithSampleDepth adds 16.
template <typename F> void WithPackedDepth(std::uint8_t bits, F&& f)
{
    // A depth outside 1, 2, 4 and 8 calls nothing at all and reports nothing. The converters
    // therefore check their depths before they dispatch.
    switch (bits) {
    case 1: f(std::integral_constant<unsigned, 1>{}); break;
    case 2: f(std::integral_constant<unsigned, 2>{}); break;
    case 4: f(std::integral_constant<unsigned, 4>{}); break;
    case 8: f(std::integral_constant<unsigned, 8>{}); break;
    default: break;
    }
}
// Passing the depth as a type lets the callback use it in if constexpr and in template arguments,
// so the sample loops carry no test of the depth per pixel.
template <typename F> void WithSampleDepth(std::uint8_t bits, F&& f)
{
    if (bits == 16)
        f(std::integral_constant<unsigned, 16>{});
    else
        WithPackedDepth(bits, f);
}

// Sample `index` of a packed row; the first sample lies in the top bits.
template <unsigned Bits> unsigned ReadPacked(const std::uint8_t* row, std::size_t index)
{
    if constexpr (Bits == 8) {
        return row[index];
    } else {
        // Index 1 at 2 bits starts at bit 2, giving a shift of 8 - 2 - 2 = 4. From the byte 0xE4
        // that yields (0xE4 >> 4) & 3 = 2. A sample never straddles two bytes, because each packed
        // depth divides 8.
        const std::size_t bit = index * Bits;
        const unsigned shift = 8 - Bits - unsigned(bit % 8);
        return (row[bit / 8] >> shift) & ((1u << Bits) - 1);
    }
}

// Stores sample `index` of a packed row, keeping the other bits of its byte.
template <unsigned Bits> void WritePacked(std::uint8_t* row, std::size_t index, unsigned value)
{
    if constexpr (Bits == 8) {
        row[index] = std::uint8_t(value);
    } else {
        const std::size_t bit = index * Bits;
        const unsigned shift = 8 - Bits - unsigned(bit % 8);
        // The value is not masked, so it must fit in Bits or it would spill into neighbouring
        // samples. For instance, 5 stored at index 1 with 4 bits has shift 0 and field 0x0F, and
        // turns the byte 0xA0 into 0xA5.
        const unsigned field = ((1u << Bits) - 1) << shift;
        std::uint8_t& byte = row[bit / 8];
        byte = std::uint8_t((byte & ~field) | (value << shift));
    }
}

// A row copy; the short rows of narrow pictures are copied in place of a
// library call that would cost more than the copy.
inline void CopyBytes(std::uint8_t* out, const std::uint8_t* in, std::uint64_t n)
{
    if (n <= 8) {
        for (std::uint64_t i = 0; i < n; ++i) out[i] = in[i];
        return;
    }
    std::memcpy(out, in, std::size_t(n));
}

// Rescales packed samples from one depth's full range to the other's. The input position next
// advances once per visited pixel, while i is the pixel's place in the output row. The source is
// thus read densely even when the mask leaves gaps in the target.
template <unsigned InBits, unsigned OutBits>
void PackedLoop(const std::uint8_t* in, std::uint8_t* out, std::uint32_t count, std::uint8_t mask)
{
    constexpr unsigned maxIn = (1u << InBits) - 1;
    constexpr unsigned maxOut = (1u << OutBits) - 1;
    std::size_t next = 0;
    WalkRun(count, mask, [&](std::uint32_t i) {
        const unsigned v = ReadPacked<InBits>(in, next++);
        // Full scale maps to full scale. From 2 to 4 bits the factor is 15 / 3, so 2 becomes 10
        // and 3 becomes 15. WritePacked keeps the neighbouring pixels, which matters when the mask
        // skips some of them.
        WritePacked<OutBits>(out, i, MulDivWord(std::uint16_t(v), maxOut, maxIn));
    });
}

// The shared loop behind both colour orders. The arguments first and third are the output sample
// positions of input samples 0 and 2, so 0 and 2 keep the order and 2 and 0 exchange the ends; the
// middle sample stays at position 1. All other choices are template arguments, fixed before the
// loop starts.
template <typename InT, typename OutT, bool Swap, bool Gamma, bool CopyAlpha>
void RGBLoop(TSampleCursor src, std::uint8_t* out, std::size_t outPixelBytes, unsigned first, unsigned third,
             std::uint32_t count, std::uint8_t mask, const std::uint8_t* table)
{
    constexpr std::size_t ob = sizeof(OutT);
    const TSampleStep<InT, OutT, Swap, Gamma> colour{table};
    // Alpha uses a step of its own with gamma switched off, because it is a coverage value and not
    // a light intensity. Depth change and byte swap still apply to it.
    const TSampleStep<InT, OutT, Swap, false> alpha{table};
    WalkRun(count, mask, [&](std::uint32_t i) {
        std::uint8_t* px = out + std::size_t(i) * outPixelBytes;
        detail::Store<OutT>(px + first * ob, colour(src.Get<InT>(0)));
        detail::Store<OutT>(px + ob, colour(src.Get<InT>(1)));
        detail::Store<OutT>(px + third * ob, colour(src.Get<InT>(2)));
        // Without CopyAlpha the fourth output sample is not touched. If the output pixel has room
        // for alpha, that room keeps what the caller's buffer held.
        if constexpr (CopyAlpha)
            detail::Store<OutT>(px + 3 * ob, alpha(src.Get<InT>(3)));
        src.Next();
    });
}

// RGBLoop for input without alpha into output with alpha under a colour key:
// the alpha says whether the pixel's samples, byte-swapped but otherwise as
// stored, equal the key.
template <typename InT, typename OutT, bool Swap, bool Gamma>
void RGBKeyLoop(TSampleCursor src, std::uint8_t* out, std::size_t outPixelBytes, unsigned first, unsigned third,
                std::uint32_t count, std::uint8_t mask, const std::uint8_t* table,
                const std::array<std::uint16_t, 3>& key)
{
    constexpr std::size_t ob = sizeof(OutT);
    const TSampleStep<InT, OutT, Swap, Gamma> colour{table};
    // The key is compared at the input's own depth, before gamma or narrowing. Two 16-bit colours
    // that would become the same 8-bit colour therefore stay distinct, and only the exact match
    // turns transparent.
    const auto value = [](InT s) -> unsigned {
        if constexpr (sizeof(InT) == 2 && Swap)
            return Swap16(s);
        else
            return s;
    };
    WalkRun(count, mask, [&](std::uint32_t i) {
        // All three samples are fetched before the first store, since the comparison needs the
        // whole pixel.
        const InT r = src.Get<InT>(0), g = src.Get<InT>(1), b = src.Get<InT>(2);
        const bool keyed = value(r) == key[0] && value(g) == key[1] && value(b) == key[2];
        std::uint8_t* px = out + std::size_t(i) * outPixelBytes;
        detail::Store<OutT>(px + first * ob, colour(r));
        detail::Store<OutT>(px + ob, colour(g));
        detail::Store<OutT>(px + third * ob, colour(b));
        // A keyed pixel gets alpha 0 and any other pixel gets all ones: 0xFF for 8-bit output,
        // 0xFFFF for 16-bit. The outer cast is needed because ~ works on the promoted int.
        detail::Store<OutT>(px + 3 * ob, keyed ? OutT(0) : OutT(~OutT(0)));
        src.Next();
    });
}

// Whether two runs of `bytes` bytes do not overlap. A run converted onto
// itself keeps going through the general loop, whose sample-by-sample order
// gives what it always gave.
inline bool Apart(const void* a, const void* b, std::size_t bytes)
{
    // The addresses are compared as integers, since ordering pointers into unrelated buffers is
    // not defined by the language. Starts exactly `bytes` apart count as separate: 100 and 108
    // with 8 bytes pass, 100 and 107 do not. Callers pass the size of the larger run, the output,
    // even when the input is shorter.
    const auto x = reinterpret_cast<std::uintptr_t>(a), y = reinterpret_cast<std::uintptr_t>(b);
    return x >= y ? x - y >= bytes : y - x >= bytes;
}

// Red and blue exchanged in every 4-byte pixel, green and alpha kept: the
// 8-bit RGB-with-alpha to BGR-with-alpha conversion without gamma over a
// whole run, the one every such picture takes. Four pixels a step.
void SwapRedBlue32(const std::uint8_t* in, std::uint8_t* out, std::uint32_t count)
{
    std::uint32_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    // Bytes R, G, B, A load as the word 0xAABBGGRR, so this mask holds green and alpha in place.
    // The word 0x44332211 keeps 0x44002200, gains 0x33 from the right shift and 0x00110000 from
    // the left shift, and ends as 0x44112233.
    const __m128i keep = _mm_set1_epi32(std::int32_t(0xFF00FF00u));
    const __m128i low = _mm_set1_epi32(0xFF);
    for (; i + 4 <= count; i += 4) {
        // The unaligned load and store are required, because a row may start at any address.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * std::size_t(i)));
        const __m128i swapped = _mm_or_si128(
            _mm_and_si128(v, keep),
            _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), low), _mm_slli_epi32(_mm_and_si128(v, low), 16)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * std::size_t(i)), swapped);
    }
#endif
    // Finishes the up to three pixels left over from the vector loop, or does the whole run where
    // SSE2 is not available.
    for (; i < count; ++i) {
        const std::uint8_t* px = in + 4 * std::size_t(i);
        std::uint8_t* to = out + 4 * std::size_t(i);
        const std::uint8_t r = px[0], g = px[1], b = px[2], a = px[3];
        to[0] = b;
        to[1] = g;
        to[2] = r;
        to[3] = a;
    }
}

}  // namespace

// ---- Settings ---------------------------------------------------------------

TColorManager::TColorManager()
{
    // Every entry starts as opaque black, in both forms: bytes in red, green, blue, alpha order
    // here, and the same colour as one word in FColorWordsBGRA. ConvertIndexedToColor reads one or
    // the other depending on the output, so the two tables must always agree.
    FColorTable.fill({0, 0, 0, 255});
    FColorWordsBGRA.fill(0xFF000000u);
    SetGammaPair(1.0f, 2.2f);
    // Forces SelectConverter to run on the first conversion, even if no setter is ever called.
    FSettingsChanged = true;
}

// Always throws, so callers use it as the end of a failed check and need no return after it.
void TColorManager::RaiseConversionError(std::string_view message)
{
    throw platform::EColorConversionError(std::string(message));
}

// The check comes before the store, so a rejected depth leaves the old setting in place. The
// changed flag is raised only for a real difference, which spares a new converter selection when a
// caller repeats the same settings for each picture. The other setters work the same way.
void TColorManager::SetInputSampleBits(std::uint8_t bits)
{
    if (!IsSampleDepth(bits))
        RaiseConversionError(SInvalidSampleBits);
    if (bits != FInputSampleBits) {
        FInputSampleBits = bits;
        FSettingsChanged = true;
    }
}

void TColorManager::SetOutputSampleBits(std::uint8_t bits)
{
    if (!IsSampleDepth(bits))
        RaiseConversionError(SInvalidSampleBits);
    if (bits != FOutputSampleBits) {
        FOutputSampleBits = bits;
        FSettingsChanged = true;
    }
}

void TColorManager::SetInputSampleCount(std::uint8_t count)
{
    if (count < 1 || count > 4)
        RaiseConversionError(SInvalidSampleCount);
    if (count != FInputSampleCount) {
        FInputSampleCount = count;
        FSettingsChanged = true;
    }
}

void TColorManager::SetOutputSampleCount(std::uint8_t count)
{
    if (count < 1 || count > 4)
        RaiseConversionError(SInvalidSampleCount);
    if (count != FOutputSampleCount) {
        FOutputSampleCount = count;
        FSettingsChanged = true;
    }
}

void TColorManager::SetInputLayout(TSampleLayout layout)
{
    if (layout != FInputLayout) {
        FInputLayout = layout;
        FSettingsChanged = true;
    }
}

void TColorManager::SetOutputLayout(TSampleLayout layout)
{
    if (layout != FOutputLayout) {
        FOutputLayout = layout;
        FSettingsChanged = true;
    }
}

// Any Side other than sdInput is taken as the output. Combinations without a matching format, such
// as two samples or four samples below 8 bits, fall through to pfCustom. Sixteen-bit samples are
// reported by their 8-bit counterpart: one gives pf8bit, three give pf24bit and four give pf32bit.
platform::TPixelFormat TColorManager::PixelFormatFor(std::int32_t Side) const
{
    using platform::TPixelFormat;
    const unsigned samples = Side == sdInput ? FInputSampleCount : FOutputSampleCount;
    const unsigned bits = Side == sdInput ? FInputSampleBits : FOutputSampleBits;
    switch (samples) {
    case 1:
        if (bits == 1)
            return TPixelFormat::pf1bit;
        if (bits >= 2 && bits <= 4)
            return TPixelFormat::pf4bit;
        if (bits >= 8 && bits <= 16)
            return TPixelFormat::pf8bit;
        break;
    case 3:
        if (bits >= 1 && bits <= 5)
            return TPixelFormat::pf15bit;
        if (bits >= 6)
            return TPixelFormat::pf24bit;
        break;
    case 4:
        if (bits >= 8)
            return TPixelFormat::pf32bit;
        break;
    default: break;
    }
    return TPixelFormat::pfCustom;
}

// ---- Selection and dispatch -------------------------------------------------

void TColorManager::SelectConverter()
{
    // Cleared first so that an error below cannot leave the previous converter active.
    // FSettingsChanged is still set in that case, so the next ConvertPixels selects again and
    // raises the same error until the settings change.
    FActiveConverter = TConverter::cvNone;
    const bool rgbOut = IsRGBOrder(FOutputLayout);
    const bool bgrOut = IsBGROrder(FOutputLayout);
    // Indices and grays expand into colours; colours never narrow into them.
    const bool expands = IsIndexedInput(FInputLayout) && (rgbOut || bgrOut);
    // Rejects the pairs that mix the two families, such as RGB to gray or indexed to CMYK. Pairs
    // that pass but have no converter, such as RGB to CMYK, leave cvNone behind, and ConvertPixels
    // reports those.
    if (IsIndexedInput(FInputLayout) != IsIndexedOutput(FOutputLayout) && !expands)
        RaiseConversionError(SIndexedMismatch);

    // The layouts decide the alpha flags, overriding whatever the flags held before. The other
    // flags, such as byte swap and gamma, are left as they are.
    SetAlphaFlag(FInputFlags, FInputLayout);
    SetAlphaFlag(FOutputFlags, FOutputLayout);

    const bool in16 = FInputSampleBits == 16;
    const bool out16 = FOutputSampleBits == 16;
    TConverter chosen = TConverter::cvNone;
    switch (FInputLayout) {
    case TSampleLayout::slIndexed:
        if (expands)
            chosen = TConverter::cvIndexedToColor;
        else if (in16 && out16)
            chosen = TConverter::cvIndexed16;
        else if (in16)
            chosen = TConverter::cvIndexed16ToPacked;
        else if (out16)
            chosen = TConverter::cvPackedToIndexed16;
        else
            chosen = TConverter::cvPacked;
        break;
    // Two gray depths up to 8 bits use the same scaling as indices. When one side has 16 bits, the
    // other needs at least 8: 8 to 16 selects cvGray, while 4 to 16 stays at cvNone.
    case TSampleLayout::slGray:
        if (expands)
            chosen = TConverter::cvGrayToColor;
        else if (!in16 && !out16)
            chosen = TConverter::cvPacked;
        else if (FInputSampleBits >= 8 && FOutputSampleBits >= 8)
            chosen = TConverter::cvGray;
        break;
    // Unlike plain gray, 8 to 8 bits cannot use cvPacked here, because an alpha sample follows
    // each gray and has to be stepped over.
    case TSampleLayout::slGrayAlpha:
        if (expands)
            chosen = TConverter::cvGrayToColor;
        else if (IsWideDepth(FInputSampleBits) && IsWideDepth(FOutputSampleBits))
            chosen = TConverter::cvGray;
        break;
    case TSampleLayout::slRGB:
    case TSampleLayout::slRGBAlpha:
        if (rgbOut)
            chosen = TConverter::cvRGBKeepOrder;
        else if (bgrOut)
            chosen = TConverter::cvRGBSwapOrder;
        break;
    case TSampleLayout::slBGR:
    // The mirror of the RGB case: what counts is whether the two orders agree, not which one it
    // is. Both cases end in ConvertRGB.
    case TSampleLayout::slBGRAlpha:
        if (rgbOut)
            chosen = TConverter::cvRGBSwapOrder;
        else if (bgrOut)
            chosen = TConverter::cvRGBKeepOrder;
        break;
    case TSampleLayout::slCMYK:
        if (rgbOut)
            chosen = TConverter::cvCMYKToRGB;
        else if (bgrOut)
            chosen = TConverter::cvCMYKToBGR;
        break;
    case TSampleLayout::slCIELab:
        if (rgbOut)
            chosen = TConverter::cvLabToRGB;
        else if (bgrOut)
            chosen = TConverter::cvLabToBGR;
        break;
    case TSampleLayout::slYCbCr:
    case TSampleLayout::slPhotoYCC:
        // The tables are made once at selection, ahead of the first row, so the row converter
        // finds them ready.
        BuildYCCTables();
        if (rgbOut)
            chosen = TConverter::cvYCCToRGB;
        else if (bgrOut)
            chosen = TConverter::cvYCCToBGR;
        break;
    default: break;
    }
    FActiveConverter = chosen;
    // Lowered only after everything above has succeeded. A selection that ended with cvNone counts
    // as done too, and each later ConvertPixels raises SNoConverter without selecting again.
    FSettingsChanged = false;
}

void TColorManager::ConvertPixels(std::span<const void* const> Source, void* Target, std::uint32_t Count,
                                  std::uint8_t Mask)
{
    // Selection and its errors come before the test for an empty run, so unusable settings are
    // reported even when Count or Mask is 0.
    if (FSettingsChanged)
        SelectConverter();
    if (FActiveConverter == TConverter::cvNone)
        RaiseConversionError(SNoConverter);
    // Past this point the converters can rely on at least one source plane and one pixel to visit,
    // which is why they read Source[0] without a test.
    if (Count == 0 || Mask == 0 || Source.empty())
        return;

    switch (FActiveConverter) {
    case TConverter::cvNone: break;
    case TConverter::cvPacked: ConvertPacked(Source, Target, Count, Mask); break;
    case TConverter::cvIndexed16: ConvertIndexed16(Source, Target, Count, Mask); break;
    case TConverter::cvIndexed16ToPacked: ConvertIndexed16ToPacked(Source, Target, Count, Mask); break;
    case TConverter::cvPackedToIndexed16: ConvertPackedToIndexed16(Source, Target, Count, Mask); break;
    case TConverter::cvGray: ConvertGray(Source, Target, Count, Mask); break;
    case TConverter::cvIndexedToColor: ConvertIndexedToColor(Source, Target, Count, Mask); break;
    case TConverter::cvGrayToColor: ConvertGrayToColor(Source, Target, Count, Mask); break;
    case TConverter::cvRGBKeepOrder: ConvertRGBKeepOrder(Source, Target, Count, Mask); break;
    case TConverter::cvRGBSwapOrder: ConvertRGBSwapOrder(Source, Target, Count, Mask); break;
    case TConverter::cvCMYKToBGR: ConvertCMYK(Source, Target, Count, Mask, false); break;
    case TConverter::cvCMYKToRGB: ConvertCMYK(Source, Target, Count, Mask, true); break;
    case TConverter::cvLabToBGR: ConvertLab(Source, Target, Count, Mask, false); break;
    case TConverter::cvLabToRGB: ConvertLab(Source, Target, Count, Mask, true); break;
    case TConverter::cvYCCToBGR: ConvertYCC(Source, Target, Count, Mask, false); break;
    case TConverter::cvYCCToRGB: ConvertYCC(Source, Target, Count, Mask, true); break;
    }
}

void TColorManager::ConvertPixels(const std::uint8_t* Source, void* Target, std::uint32_t Count, std::uint8_t Mask)
{
    // The image decoder's call, once per row. The block copy of equal packed
    // depths is made here, with the same checks in the same order, so that a
    // picture of many narrow rows pays for one call a row and not four.
    if (!FSettingsChanged && FActiveConverter == TConverter::cvPacked && Mask == 0xFF &&
        FInputSampleBits == FOutputSampleBits && IsPackedDepth(FInputSampleBits)) {
        // Rounds up to whole bytes: 10 pixels of 1 bit give (10 + 7) / 8 = 2. The product is
        // formed in 64 bits, because a large Count times 8 would overflow 32.
        if (Count != 0)
            CopyBytes(static_cast<std::uint8_t*>(Target), Source, (std::uint64_t(Count) * FInputSampleBits + 7) / 8);
        return;
    }
    // The same for 8-bit RGB with alpha to BGR with alpha without gamma, the
    // row of every such picture (ConvertRGB's own shortcut, reached directly).
    if (!FSettingsChanged && FActiveConverter == TConverter::cvRGBSwapOrder && Mask == 0xFF &&
        FInputSampleBits == 8 && FOutputSampleBits == 8 && HasFlag(FInputFlags, cfHasAlpha) &&
        HasFlag(FOutputFlags, cfHasAlpha) && !HasFlag(FOutputFlags, cfApplyGamma) &&
        Apart(Source, Target, 4 * std::size_t(Count))) {
        SwapRedBlue32(Source, static_cast<std::uint8_t*>(Target), Count);
        return;
    }
    // A one-element list on the stack is enough, as it only has to live for the call. A single
    // plane means that the samples are interleaved.
    const void* const planes[1] = {Source};
    ConvertPixels(std::span<const void* const>(planes), Target, Count, Mask);
}

// ---- Indexed and gray converters ------------------------------------------

void TColorManager::ConvertPacked(TSource Source, void* Target, std::uint32_t Count, std::uint8_t Mask)
{
    const std::uint8_t inBits = FInputSampleBits;
    const std::uint8_t outBits = FOutputSampleBits;
    // Both depths are tested here although selection has already matched them, because
    // WithPackedDepth ignores an unknown depth. A mismatch writes nothing.
    if (!IsPackedDepth(inBits) || !IsPackedDepth(outBits))
        return;
    const auto* in = static_cast<const std::uint8_t*>(Source[0]);
    auto* out = static_cast<std::uint8_t*>(Target);
    if (inBits == outBits && Mask == 0xFF) {
        // Bits of the last byte past the run come from the source too.
        CopyBytes(out, in, (std::uint64_t(Count) * inBits + 7) / 8);
        return;
    }
    // The nested dispatch creates one PackedLoop for each pair of depths. Equal depths also come
    // here when the mask skips pixels, since a block copy would overwrite the skipped ones;
    // scaling then leaves the values as they are.
    WithPackedDepth(inBits, [&](auto ib) {
        WithPackedDepth(outBits, [&](auto obits) { PackedLoop<ib(), obits()>(in, out, Count, Mask); });
    });
}

void TColorManager::ConvertIndexed16(TSource Source, void* Target, std::uint32_t Count, std::uint8_t Mask)
{
    if (FInputSampleBits != 16 || FOutputSampleBits != 16)
        return;
    const auto* in = static_cast<const std::uint8_t*>(Source[0]);
    auto* out = static_cast<std::uint8_t*>(Target);
    const bool swap = HasFlag(FInputFlags, cfByteSwap);
    // A plain copy is right only when every pixel is written and the bytes keep their order.
    // Otherwise the loop below places pixels one by one, reading the source densely through next.
    if (!swap && Mask == 0xFF) {
        std::memcpy(out, in, std::size_t(Count) * 2);
        return;
    }
    WithBool(swap, [&](auto doSwap) {
        std::size_t next = 0;
        WalkRun(Count, Mask, [&](std::uint32_t i) {
            const std::uint16_t v = Load16(in + 2 * next++);
            Store16(out + 2 * std::size_t(i), doSwap() ? Swap16(v) : v);
        });
    });
}

void TColorManager::ConvertIndexed16ToPacked(TSource Source, void* Target, std::uint32_t Count, std::uint8_t Mask)
{
    if (FInputSampleBits != 16 || !IsPackedDepth(FOutputSampleBits))
        return;
    const auto* in = static_cast<const std::uint8_t*>(Source[0]);
    auto* out = static_cast<std::uint8_t*>(Target);
    WithBool(HasFlag(FInputFlags, cfByteSwap), [&](auto doSwap) {
        WithPackedDepth(FOutputSampleBits, [&](auto obits) {
            constexpr unsigned maxOut = (1u << obits()) - 1;
            std::size_t next = 0;
            WalkRun(Count, Mask, [&](std::uint32_t i) {
                std::uint16_t v = Load16(in + 2 * next++);
                // The swap has to come before the scaling, because the scaling works on the
                // numeric value. The bytes 12 34 load as 0x3412 and become 0x1234 after the swap.
                if constexpr (doSwap())
                    v = Swap16(v);
                WritePacked<obits()>(out, i, MulDivWord(v, maxOut, 65535));
            });
        });
    });
}

void TColorManager::ConvertPackedToIndexed16(TSource Source, void* Target, std::uint32_t Count, std::uint8_t Mask)
{
    if (!IsPackedDepth(FInputSampleBits) || FOutputSampleBits != 16)
        return;
    const auto* in = static_cast<const std::uint8_t*>(Source[0]);
    auto* out = static_cast<std::uint8_t*>(Target);
    WithBool(HasFlag(FInputFlags, cfByteSwap), [&](auto doSwap) {
        WithPackedDepth(FInputSampleBits, [&](auto ib) {
            constexpr unsigned maxIn = (1u << ib()) - 1;
            std::size_t next = 0;
            WalkRun(Count, Mask, [&](std::uint32_t i) {
                // The largest value of each packed depth divides 65535, so widening is exact. The
                // factor is 257 for 8 bits and 4369 for 4 bits: 0x12 becomes 0x1212 and 0x9
                // becomes 0x9999.
                const std::uint16_t w = MulDivWord(std::uint16_t(ReadPacked<ib()>(in, next++)), 65535, maxIn);
                Store16(out + 2 * std::size_t(i), doSwap() ? Swap16(w) : w);
            });
        });
    });
}

void TColorManager::ConvertGray(TSource Source, void* Target, std::uint32_t Count, std::uint8_t Mask)
{
    if (!IsWideDepth(FInputSampleBits) || !IsWideDepth(FOutputSampleBits))
        return;
    TSampleCursor src;
    // With alpha the cursor moves two samples per pixel, yet only the gray is requested and read.
    // The output is one gray sample per pixel, so the alpha is dropped.
    const int pixelSamples = HasFlag(FInputFlags, cfHasAlpha) ? 2 : 1;
    if (!detail::MakeCursor(Source, false, pixelSamples, 1, FInputSampleBits / 8, src))
        return;
    auto* out = static_cast<std::uint8_t*>(Target);
    // Only 16-bit input is swapped; widened 8-bit gray keeps the host order.
    const bool swap = FInputSampleBits == 16 && HasFlag(FInputFlags, cfByteSwap);
    WithWideDepths(FInputSampleBits, FOutputSampleBits, [&](auto inSample, auto outSample) {
        using InT = decltype(inSample);
        using OutT = decltype(outSample);
        WithBool(swap, [&](auto doSwap) {
            // Gamma is off in this step, so it needs no table and gets a null pointer.
            const TSampleStep<InT, OutT, doSwap(), false> step{nullptr};
            WalkRun(Count, Mask, [&](std::uint32_t i) {
                detail::Store<OutT>(out + std::size_t(i) * sizeof(OutT), step(src.Get<InT>(0)));
                src.Next();
            });
        });
    });
}

// ---- Indices and grays into colours ---------------------------------------

void TColorManager::ConvertIndexedToColor(TSource Source, void* Target, std::uint32_t Count, std::uint8_t Mask)
{
    // Only packed indices into 8-bit colours are handled; other depths write nothing. Sixteen-bit
    // indices would also reach past what the colour table is built for.
    if (!IsPackedDepth(FInputSampleBits) || FOutputSampleBits != 8)
        return;
    const auto* in = static_cast<const std::uint8_t*>(Source[0]);
    auto* out = static_cast<std::uint8_t*>(Target);
    // Position of red in the output pixel; blue goes to 2 - red and green stays at 1. For BGR this
    // gives red at 2 and blue at 0.
    const unsigned red = IsBGROrder(FOutputLayout) ? 2 : 0;
    // The table words hold blue in the lowest byte, so copying one on a little-endian host writes
    // B, G, R, A in that order. This fits only BGR output with alpha, and only when all pixels are
    // written.
    if (FInputSampleBits == 8 && Mask == 0xFF && red == 2 && HasFlag(FOutputFlags, cfHasAlpha) &&
        Apart(in, out, 4 * std::size_t(Count))) {
        // The row of every 8-bit palette picture with transparency: one
        // word of the table a pixel.
        for (std::uint32_t i = 0; i < Count; ++i) std::memcpy(out + 4 * std::size_t(i), &FColorWordsBGRA[in[i]], 4);
        return;
    }
    WithBool(HasFlag(FOutputFlags, cfHasAlpha), [&](auto outAlpha) {
        constexpr std::size_t pixelBytes = outAlpha() ? 4 : 3;
        WithPackedDepth(FInputSampleBits, [&](auto ib) {
            std::size_t next = 0;
            WalkRun(Count, Mask, [&](std::uint32_t i) {
                // The entry is used as stored. Gamma was already applied by ReadPaletteEntries
                // when the table was built, so applying it here again would brighten or darken the
                // colours twice.
                const auto& entry = FColorTable[ReadPacked<ib()>(in, next++)];
                std::uint8_t* px = out + std::size_t(i) * pixelBytes;
                px[red] = entry[0];
                px[1] = entry[1];
                px[2 - red] = entry[2];
                if constexpr (outAlpha())
                    px[3] = entry[3];
            });
        });
    });
}

void TColorManager::ConvertGrayToColor(TSource Source, void* Target, std::uint32_t Count, std::uint8_t Mask)
{
    const std::uint8_t inBits = FInputSampleBits;
    const bool inAlpha = HasFlag(FInputFlags, cfHasAlpha);
    // Gray with alpha needs samples of whole bytes, because the alpha is found below by a byte
    // offset from the gray.
    if (!IsSampleDepth(inBits) || FOutputSampleBits != 8 || (inAlpha && !IsWideDepth(inBits)))
        return;
    const bool outAlpha = HasFlag(FOutputFlags, cfHasAlpha);
    // What the output alpha takes: the input's alpha, the key's verdict, or
    // nothing (the byte keeps what it held).
    const bool keyed = outAlpha && !inAlpha && FColorKey.has_value();
    // For gray only the first of the key's three values counts. It is compared with the sample at
    // its input depth.
    const unsigned key = keyed ? (*FColorKey)[0] : 0;
    const auto* in = static_cast<const std::uint8_t*>(Source[0]);
    auto* out = static_cast<std::uint8_t*>(Target);
    const std::size_t pixelBytes = outAlpha ? 4 : 3;
    const bool swap = inBits == 16 && HasFlag(FInputFlags, cfByteSwap);
    const bool gamma = HasFlag(FOutputFlags, cfApplyGamma);
    if (inBits == 8 && inAlpha && outAlpha && !gamma && Mask == 0xFF && Apart(in, out, 4 * std::size_t(Count))) {
        // The row of every 8-bit gray picture with alpha: the gray three
        // times and the alpha, one word a pixel.
        for (std::uint32_t i = 0; i < Count; ++i) {
            const std::uint8_t* px = in + 2 * std::size_t(i);
            // Multiplying by 0x00010101 repeats the gray in the three low bytes, and the alpha
            // goes on top. Gray 0x80 with alpha 0x40 gives 0x40808080. As the three colours are
            // equal, the same word serves RGB and BGR order.
            const std::uint32_t word = (px[0] * 0x00010101u) | (std::uint32_t(px[1]) << 24);
            std::memcpy(out + 4 * std::size_t(i), &word, 4);
        }
        return;
    }
    const std::uint8_t* table = FGammaTable.data();
    WithSampleDepth(inBits, [&](auto ib) {
        constexpr unsigned bits = ib();
        constexpr std::size_t sampleBytes = bits == 16 ? 2 : 1;
        // Distance in bytes between pixels: 1 or 2 for gray alone, 2 or 4 with alpha. It has no
        // meaning below 8 bits, where ReadPacked finds the sample by its index instead.
        const std::size_t step = sampleBytes * (inAlpha ? 2 : 1);
        WithBool(swap, [&](auto doSwap) {
            std::size_t next = 0;
            WalkRun(Count, Mask, [&](std::uint32_t i) {
                unsigned v;
                std::uint8_t gray;
                if constexpr (bits == 16) {
                    v = Load16(in + next * step);
                    if constexpr (doSwap())
                        v = Swap16(std::uint16_t(v));
                    // v keeps the full 16 bits for the key comparison, while gray takes the 8-bit
                    // form that the output and the gamma table's 256 entries need.
                    gray = detail::Narrow16(std::uint16_t(v));
                } else if constexpr (bits == 8) {
                    v = in[next * step];
                    gray = std::uint8_t(v);
                } else {
                    v = ReadPacked<bits>(in, next);
                    // The factor is 255, 85 or 17 for 1, 2 or 4 bits, all without remainder, so
                    // the brightest sample always reaches 255. A 4-bit 9 becomes 153.
                    gray = std::uint8_t(v * (255 / ((1u << bits) - 1)));
                }
                if (gamma)
                    gray = table[gray];
                std::uint8_t* px = out + std::size_t(i) * pixelBytes;
                px[0] = px[1] = px[2] = gray;
                // The input's alpha follows its gray directly. It is narrowed to 8 bits where
                // needed but never goes through the gamma table.
                if (inAlpha && outAlpha) {
                    const std::uint8_t* a = in + next * step + sampleBytes;
                    if constexpr (bits == 16)
                        px[3] = detail::Narrow16(doSwap() ? Swap16(Load16(a)) : Load16(a));
                    else
                        px[3] = *a;
                } else if (keyed) {
                    // The comparison uses v, the value before expansion, narrowing and gamma,
                    // since the key is given in input units. A match is fully transparent,
                    // anything else fully opaque.
                    px[3] = v == key ? 0 : 255;
                }
                ++next;
            });
        });
    });
}

// ---- RGB-order converters -------------------------------------------------

void TColorManager::ConvertRGBKeepOrder(TSource Source, void* Target, std::uint32_t Count, std::uint8_t Mask)
{
    ConvertRGB(Source, Target, Count, Mask, false);
}

void TColorManager::ConvertRGBSwapOrder(TSource Source, void* Target, std::uint32_t Count, std::uint8_t Mask)
{
    ConvertRGB(Source, Target, Count, Mask, true);
}

void TColorManager::ConvertRGB(TSource Source, void* Target, std::uint32_t Count, std::uint8_t Mask, bool swapOrder)
{
    const std::uint8_t inBits = FInputSampleBits;
    const std::uint8_t outBits = FOutputSampleBits;
    if (!IsWideDepth(inBits) || !IsWideDepth(outBits))
        return;
    const bool inAlpha = HasFlag(FInputFlags, cfHasAlpha);
    const bool outAlpha = HasFlag(FOutputFlags, cfHasAlpha);
    const bool copyAlpha = inAlpha && outAlpha;
    TSampleCursor src;
    // More than one source pointer means one plane per sample. A fourth sample is required only if
    // it is to be copied. Interleaved input with alpha still steps four samples per pixel when the
    // output has no alpha, so the colours stay in line.
    if (!detail::MakeCursor(Source, Source.size() > 1, inAlpha ? 4 : 3, copyAlpha ? 4 : 3, inBits / 8, src))
        return;
    // Follows the output layout and not the input: a pixel with alpha takes four samples even if
    // nothing writes the fourth. With 16-bit samples that makes 8 bytes.
    const std::size_t outPixelBytes = std::size_t(outAlpha ? 4 : 3) * (outBits / 8);
    const unsigned first = swapOrder ? 2 : 0;
    const unsigned third = swapOrder ? 0 : 2;
    // 8 to 8 bits has nothing to swap; one instantiation less per case.
    const bool swap = (inBits == 16 || outBits == 16) && HasFlag(FInputFlags, cfByteSwap);
    const bool gamma = HasFlag(FOutputFlags, cfApplyGamma);
    auto* out = static_cast<std::uint8_t*>(Target);
    // Each condition guards something SwapRedBlue32 cannot do: other depths, kept order, missing
    // alpha, gamma, skipped pixels, separate planes or overlapping buffers. The pointer overload
    // of ConvertPixels makes the same test earlier to save the dispatch.
    if (inBits == 8 && outBits == 8 && swapOrder && copyAlpha && !gamma && Mask == 0xFF && Source.size() == 1 &&
        Apart(Source[0], out, 4 * std::size_t(Count))) {
        SwapRedBlue32(static_cast<const std::uint8_t*>(Source[0]), out, Count);
        return;
    }
    const std::uint8_t* table = FGammaTable.data();
    // The key matters only when the output wants an alpha that the input lacks. An alpha in the
    // input takes precedence, and the key is then ignored.
    if (!inAlpha && outAlpha && FColorKey) {
        WithWideDepths(inBits, outBits, [&](auto inSample, auto outSample) {
            using InT = decltype(inSample);
            using OutT = decltype(outSample);
            WithBool(swap, [&](auto doSwap) {
                WithBool(gamma && !(sizeof(InT) == 2 && sizeof(OutT) == 2), [&](auto doGamma) {
                    RGBKeyLoop<InT, OutT, doSwap(), doGamma()>(src, out, outPixelBytes, first, third, Count, Mask,
                                                               table, *FColorKey);
                });
            });
        });
        return;
    }
    WithWideDepths(inBits, outBits, [&](auto inSample, auto outSample) {
        using InT = decltype(inSample);
        using OutT = decltype(outSample);
        WithBool(swap, [&](auto doSwap) {
            // The 16 to 16 step ignores gamma: no table lookups there.
            WithBool(gamma && !(sizeof(InT) == 2 && sizeof(OutT) == 2), [&](auto doGamma) {
                // Output alpha without input alpha or key ends up here with copyAlpha false, so
                // the alpha samples keep what the target held.
                WithBool(copyAlpha, [&](auto doAlpha) {
                    RGBLoop<InT, OutT, doSwap(), doGamma(), doAlpha()>(src, out, outPixelBytes, first, third, Count,
                                                                        Mask, table);
                });
            });
        });
    });
}

// ---- Gamma ------------------------------------------------------------------

void TColorManager::SetGammaPair(float MainGamma, float DisplayGamma)
{
    // Zero, negative and NaN values all fail the comparison and fall back to the default, which
    // keeps the division below from dividing by zero.
    FMainGamma = MainGamma > 0 ? MainGamma : 1.0f;
    FDisplayGamma = DisplayGamma > 0 ? DisplayGamma : 2.2f;
    const float exponent = 1.0f / (FMainGamma * FDisplayGamma);
    // The table depends on the exponent alone, and every picture starts with
    // the same one (and most files then state one of a few): the last table
    // made on this thread is reused instead of 256 powers per picture.
    thread_local float lastExponent = 0.0f;
    // Starts as zeros, but no ordinary pair of gammas gives the exponent 0 that lastExponent
    // starts with, so the first call on a thread computes the table before it is copied. Being
    // local to the thread, the pair needs no lock.
    thread_local std::array<std::uint8_t, 256> lastTable{};
    if (exponent != lastExponent) {
        for (int i = 0; i < 256; ++i) {
            // With gammas 1.0 and 2.2 the exponent is about 0.4545, so input 128 gives 255 ×
            // 0.502^0.4545, about 186.4. The ends stay fixed at 0 and 255.
            const double v = 255.0 * std::pow(i / 255.0, double(exponent));
            lastTable[std::size_t(i)] = std::uint8_t(detail::ClampedNearest(v, 0.0, 255.0));
        }
        // Stored after the table is complete, so the exponent always describes the table beside
        // it.
        lastExponent = exponent;
    }
    std::copy(lastTable.begin(), lastTable.end(), std::begin(FGammaTable));
}

// ---- Palettes -------------------------------------------------------------

std::vector<platform::TPaletteEntry> TColorManager::ReadPaletteEntries(std::span<const void* const> Source,
                                                                       std::uint8_t Format, std::uint32_t Count,
                                                                       bool ComponentOrder) const
{
    using platform::TPaletteEntry;
    // Count is capped at the largest palette the platform accepts. The entries start zeroed, so an
    // unknown format or unusable source returns a black palette of the requested size, not an
    // error.
    std::vector<TPaletteEntry> raw(std::min<std::size_t>(Count, platform::MaxPaletteEntries));

    const bool planar = Format == plPlanar8 || Format == plPlanar8Alt || Format == plPlanar16 || Format == plPlanar16Alt;
    // Relies on the order of the format constants: everything from plRGB16 to plPlanar16Alt has
    // 16-bit samples.
    const bool wide = Format >= plRGB16 && Format <= plPlanar16Alt;
    // Interleaved entries: formats 0 and 1 read red first unless
    // ComponentOrder, formats 4 and 5 the other way round.
    const bool redFirst = planar || (wide ? ComponentOrder : !ComponentOrder);
    // The X formats carry a fourth sample per entry. The cursor steps over it, and only three
    // samples are required and read.
    const int entrySamples = (Format == plRGBX8 || Format == plRGBX16) ? 4 : 3;
    TSampleCursor src;
    if (Format <= plPlanar16Alt && detail::MakeCursor(Source, planar, entrySamples, 3, wide ? 2 : 1, src)) {
        const unsigned redAt = redFirst ? 0 : 2;
        const unsigned blueAt = redFirst ? 2 : 0;
        // Gamma and byte order come from the current flags, so these have to be set before a
        // palette or colour table is built. Changing them later does not alter entries already
        // made.
        const bool gamma = HasFlag(FOutputFlags, cfApplyGamma);
        const bool swap = HasFlag(FInputFlags, cfByteSwap);
        const std::uint8_t* table = FGammaTable.data();
        auto fill = [&](auto inSample, auto doSwap, auto doGamma) {
            using InT = decltype(inSample);
            // Output is 8 bits whatever the input width, as palette entries hold bytes; 16-bit
            // samples are narrowed on the way.
            const TSampleStep<InT, std::uint8_t, doSwap(), doGamma()> step{table};
            for (auto& entry : raw) {
                entry.peRed = step(src.Get<InT>(int(redAt)));
                entry.peGreen = step(src.Get<InT>(1));
                entry.peBlue = step(src.Get<InT>(int(blueAt)));
                src.Next();
            }
        };
        // Byte swapping only makes sense for 16-bit samples, so the flag is dropped for the 8-bit
        // formats.
        WithBool(swap && wide, [&](auto doSwap) {
            WithBool(gamma, [&](auto doGamma) {
                if (wide)
                    fill(std::uint16_t{}, doSwap, doGamma);
                else
                    fill(std::uint8_t{}, doSwap, doGamma);
            });
        });
    }
    return raw;
}

platform::HPALETTE TColorManager::BuildColorPalette(std::span<const void* const> Source, std::uint8_t Format,
                                                     std::uint32_t Count, bool ComponentOrder)
{
    std::vector<platform::TPaletteEntry> raw = ReadPaletteEntries(Source, Format, Count, ComponentOrder);
    platform::TLogPalette record;
    const unsigned maxIn = (1u << FInputSampleBits) - 1;
    const unsigned maxOut = (1u << FOutputSampleBits) - 1;
    // When the depths differ, the converter rescales the indices, so the palette has to be
    // rearranged to match. With equal depths, or 16-bit output, the entries are used in the order
    // read.
    if (FOutputSampleBits <= 8 && maxIn != maxOut) {
        // Entry n shows what a packed converter writes for raw index
        // n × maxIn ÷ maxOut. Reading from the untouched raw entries gives
        // the result of an in-place walk in the safe direction, and lets an
        // index without a built entry read as black instead of past the end.
        record.palPalEntry.resize(maxOut + 1);
        for (unsigned n = 0; n <= maxOut; ++n) {
            // From 2-bit input to 4-bit output, raw index 2 is written as 10, and entry 10 reads
            // back 10 × 3 / 15 = 2. Entry 15 likewise takes raw entry 3.
            const std::size_t from = MulDivWord(std::uint16_t(n), std::uint16_t(maxIn), std::uint16_t(maxOut));
            if (from < raw.size())
                record.palPalEntry[n] = raw[from];
        }
    } else {
        record.palPalEntry = std::move(raw);
    }
    return platform::CreatePalette(std::move(record));
}

platform::HPALETTE TColorManager::BuildColorPalette(const std::uint8_t* Source, std::uint8_t Format,
                                                     std::uint32_t Count, bool ComponentOrder)
{
    const void* const planes[1] = {Source};
    return BuildColorPalette(std::span<const void* const>(planes), Format, Count, ComponentOrder);
}

// Fills both forms of the colour table for ConvertIndexedToColor. It replaces all entries, so
// nothing of an earlier picture's palette remains, and an index beyond the new palette shows
// opaque black.
void TColorManager::BuildColorTable(const std::uint8_t* Source, std::uint8_t Format, std::uint32_t Count,
                                    bool ComponentOrder, std::span<const std::uint8_t> Alphas)
{
    const void* const planes[1] = {Source};
    const std::vector<platform::TPaletteEntry> raw =
        ReadPaletteEntries(std::span<const void* const>(planes), Format, Count, ComponentOrder);
    // Built for every palette picture with transparency: the entries, the
    // black rest and the alphas each in a loop of their own.
    const std::size_t known = std::min(raw.size(), FColorTable.size());
    for (std::size_t i = 0; i < known; ++i) FColorTable[i] = {raw[i].peRed, raw[i].peGreen, raw[i].peBlue, 255};
    for (std::size_t i = known; i < FColorTable.size(); ++i) FColorTable[i] = {0, 0, 0, 255};
    const std::size_t alphas = std::min(Alphas.size(), FColorTable.size());
    // Runs after both colour loops, because they set every alpha to 255. A shorter alpha list
    // leaves the remaining entries opaque; with 3 alphas for 16 colours, entries 3 to 15 stay at
    // 255.
    for (std::size_t i = 0; i < alphas; ++i) FColorTable[i][3] = Alphas[i];
    // The words come last, since they are packed from the finished colours and alphas. Red 0x11,
    // green 0x22, blue 0x33 and alpha 0x44 become 0x44112233. Any new code that writes FColorTable
    // has to refresh these as well.
    for (std::size_t i = 0; i < FColorTable.size(); ++i) {
        const auto& e = FColorTable[i];
        FColorWordsBGRA[i] = std::uint32_t(e[2]) | std::uint32_t(e[1]) << 8 | std::uint32_t(e[0]) << 16 |
                             std::uint32_t(e[3]) << 24;
    }
}

platform::HPALETTE TColorManager::BuildGrayPalette(bool Reversed)
{
    // Bits per pixel of the output, limited to 8 because a palette index is at most one byte here.
    // One 4-bit sample gives 16 entries with a step of 17, and 8 bits give 256 entries with a step
    // of 1.
    const unsigned depth = std::min(unsigned(FOutputSampleBits) * FOutputSampleCount, 8u);
    const unsigned entries = 1u << depth;
    const unsigned step = 255 / (entries - 1);
    const bool gamma = HasFlag(FOutputFlags, cfApplyGamma);
    platform::TLogPalette record;
    record.palPalEntry.resize(entries);
    // Every gray palette of a load goes through here: one plain loop per
    // case, with the choices made before it.
    platform::TPaletteEntry* out = record.palPalEntry.data();
    // Reversed fills from the last slot downwards, so that index 0 is white. With four entries, i
    // = 0 writes black to slot 3 and i = 3 writes 255 to slot 0.
    const std::ptrdiff_t at = Reversed ? std::ptrdiff_t(entries) - 1 : 0;
    const std::ptrdiff_t direction = Reversed ? -1 : 1;
    auto fill = [&](auto value) {
        for (unsigned i = 0; i < entries; ++i) {
            const std::uint8_t v = value(step * i);
            out[at + direction * std::ptrdiff_t(i)] = platform::TPaletteEntry{v, v, v, 0};
        }
    };
    // The gamma table is indexed by the gray level itself, which stays within 0 to 255 because
    // step × (entries - 1) cannot exceed 255.
    if (gamma)
        fill([this](unsigned i) { return FGammaTable[i]; });
    else
        fill([](unsigned i) { return std::uint8_t(i); });
    return platform::CreatePalette(std::move(record));
}

}  // namespace png
