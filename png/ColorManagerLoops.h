// Building blocks of the colour manager's converters (private to png/).
//
// Every converter is one loop instantiated per combination of depths and
// per-sample steps, so the choice between swapping, scaling and gamma is made
// once per call and the loop body is plain loads, table lookups and stores.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "png/ColorManager.h"

namespace png::detail {

// 8 and 16 bits are the depths the colour-order converters handle.
constexpr bool IsWideDepth(std::uint8_t bits) { return bits == 8 || bits == 16; }

// Calls f with the sample types of an 8/16-bit depth pair.
template <typename F> void WithWideDepths(std::uint8_t inBits, std::uint8_t outBits, F&& f)
{
    if (inBits == 8 && outBits == 8)
        f(std::uint8_t{}, std::uint8_t{});
    else if (inBits == 8)
        f(std::uint8_t{}, std::uint16_t{});
    else if (outBits == 8)
        f(std::uint16_t{}, std::uint8_t{});
    else
        f(std::uint16_t{}, std::uint16_t{});
}

// Rows come straight out of decoders at any byte offset, so words are moved
// byte-wise; compilers turn these into single unaligned loads and stores.
inline std::uint16_t Load16(const std::uint8_t* p)
{
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void Store16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, 2); }
constexpr std::uint16_t Swap16(std::uint16_t v) { return std::uint16_t((v << 8) | (v >> 8)); }

template <typename T> inline T Load(const std::uint8_t* p)
{
    if constexpr (sizeof(T) == 1)
        return *p;
    else
        return Load16(p);
}
template <typename T> inline void Store(std::uint8_t* p, T v)
{
    if constexpr (sizeof(T) == 1)
        *p = v;
    else
        Store16(p, v);
}

// MulDivWord(v, 255, 65535) and MulDivWord(v, 65535, 255) in the form a
// compiler turns into one multiplication: 65535 = 255 × 257, so both are the
// same integers, checked for every value below.
constexpr std::uint8_t Narrow16(std::uint16_t v) { return std::uint8_t(v / 257); }
constexpr std::uint16_t Widen8(std::uint8_t v) { return std::uint16_t(v * 257); }
constexpr bool ScalingMatchesMulDivWord()
{
    for (unsigned v = 0; v < 65536; ++v)
        if (Narrow16(std::uint16_t(v)) != MulDivWord(std::uint16_t(v), 255, 65535))
            return false;
    for (unsigned v = 0; v < 256; ++v)
        if (Widen8(std::uint8_t(v)) != MulDivWord(std::uint16_t(v), 65535, 255))
            return false;
    return true;
}
static_assert(ScalingMatchesMulDivWord());

// Calls body(i) for every target position i in 0 .. count − 1 that the mask
// selects. The mask bit starts at 128 for every run and rotates right after
// each position. The body reads the next source pixel itself, so unselected
// positions consume nothing.
template <typename Body> inline void WalkRun(std::uint32_t count, std::uint8_t mask, Body&& body)
{
    if (mask == 0xFF) {
        for (std::uint32_t i = 0; i < count; ++i)
            body(i);
        return;
    }
    if (mask == 0)
        return;
    unsigned bit = 0x80;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (mask & bit)
            body(i);
        bit = bit == 1 ? 0x80 : bit >> 1;
    }
}

// Up to four sample streams with one stride: interleaved pixels are four
// offsets into one row advancing by the pixel size, planar data four planes
// advancing by one sample. Unused streams stay null and are never read; the
// offset is kept apart so that no pointer is formed past a stream's end.
struct TSampleCursor {
    const std::uint8_t* Plane[4] = {nullptr, nullptr, nullptr, nullptr};
    std::size_t Step = 0;
    std::size_t Offset = 0;

    template <typename T> T Get(int k) const { return Load<T>(Plane[k] + Offset); }
    void Next() { Offset += Step; }
};

// Sets up the cursor for pixels of `pixelSamples` samples of `sampleBytes`
// bytes each, of which the first `readSamples` are read. Planar data needs a
// plane for every sample read; interleaved pixels come from Source[0].
// Returns false when Source lacks a pointer the pixel needs.
inline bool MakeCursor(std::span<const void* const> source, bool planar, int pixelSamples, int readSamples,
                       std::size_t sampleBytes, TSampleCursor& cursor)
{
    cursor = TSampleCursor{};
    if (source.empty())
        return false;
    if (planar) {
        if (source.size() < std::size_t(readSamples))
            return false;
        for (int k = 0; k < readSamples; ++k)
            cursor.Plane[k] = static_cast<const std::uint8_t*>(source[k]);
        cursor.Step = sampleBytes;
    } else {
        const auto* row = static_cast<const std::uint8_t*>(source[0]);
        for (int k = 0; k < readSamples; ++k)
            cursor.Plane[k] = row + k * sampleBytes;
        cursor.Step = std::size_t(pixelSamples) * sampleBytes;
    }
    return true;
}

// The per-sample steps from InT to OutT samples (uint8_t or uint16_t):
//   8 → 8    SampleKeep, or SampleGamma (GammaTable[v]) with Gamma
//   8 → 16   the 8-bit step, × 257, then SampleSwap with Swap
//   16 → 8   SampleScale (v ÷ 257 rounded down), after SampleSwap with Swap,
//            then GammaTable with Gamma
//   16 → 16  SampleKeep, or SampleSwap with Swap; never gamma
template <typename InT, typename OutT, bool Swap, bool Gamma> struct TSampleStep {
    const std::uint8_t* Table;

    OutT operator()(InT v) const
    {
        if constexpr (sizeof(InT) == 1 && sizeof(OutT) == 1) {
            if constexpr (Gamma)
                return Table[v];
            else
                return v;
        } else if constexpr (sizeof(InT) == 1) {
            const std::uint8_t g = Gamma ? Table[v] : v;
            const std::uint16_t w = Widen8(g);
            return Swap ? Swap16(w) : w;
        } else if constexpr (sizeof(OutT) == 1) {
            const std::uint8_t n = Narrow16(Swap ? Swap16(v) : v);
            if constexpr (Gamma)
                return Table[n];
            else
                return n;
        } else {
            return Swap ? Swap16(v) : v;
        }
    }
};

// x rounded to the nearest integer, halves to even, independent of the
// floating-point environment's rounding mode.
inline double Nearest(double x)
{
    double r = std::floor(x);
    const double d = x - r;
    if (d > 0.5 || (d == 0.5 && std::fmod(r, 2.0) != 0.0))
        r += 1.0;
    return r;
}

// Clamps before converting, so that out-of-range results of the floating
// point converters never reach an integer conversion they would overflow.
inline std::int32_t ClampedNearest(double x, double low, double high)
{
    if (!(x > low))
        return std::int32_t(low);
    if (x > high)
        return std::int32_t(high);
    return std::int32_t(Nearest(x));
}

// Turns a run-time Boolean into a compile-time one for the loop templates.
template <typename F> inline void WithBool(bool value, F&& f)
{
    if (value)
        f(std::true_type{});
    else
        f(std::false_type{});
}

}  // namespace png::detail
