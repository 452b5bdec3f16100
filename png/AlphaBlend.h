// Alpha blending of 32-bit pixels: the kernels of a PNG picture's drawing.
//
// Pixels are four bytes, blue, green, red and a fourth byte; the source's
// fourth byte is its straight (not premultiplied) alpha, 0 transparent, 255
// opaque. A source colour byte S with alpha A blends into a target byte D as
//
//     D' = ((S - D) * W + D * 256) >> 8,  W = A for A < 255, W = 256 for A = 255
//
// in 32-bit integers. The weight is W / 256 and the result rounds down, so
// the same picture gives the same bytes on every machine: A = 0 keeps D,
// S = D keeps D for every A, and an opaque pixel shows exactly its own S (a
// weight of 255 / 256 would leave S - 1 wherever S > D, a colour the file
// does not hold). The sum is never negative (it is at least D * (256 - W)),
// so the shift is a plain floor. The target's fourth byte is never changed.
#pragma once

#include <cstdint>

namespace png {

constexpr std::int32_t BlendWeight(std::uint8_t alpha)
{
    return std::int32_t(alpha) + (alpha == 255);
}

constexpr std::uint8_t BlendChannel(std::uint8_t source, std::uint8_t target, std::uint8_t alpha)
{
    const std::int32_t s = source;
    const std::int32_t d = target;
    return std::uint8_t(((s - d) * BlendWeight(alpha) + d * 256) >> 8);
}

// The alpha of a reflected pixel: a third of its own alpha, scaled by the
// strength of its reflected row (255 for the first row below the gap).
constexpr std::uint8_t ReflectionAlpha(std::uint8_t alpha, std::uint8_t strength)
{
    return std::uint8_t((std::int32_t(alpha / 3) * strength) / 255);
}

// Blends `count` source pixels into `count` target pixels, each source pixel
// with its own alpha. Source and target must not overlap.
void BlendRow(std::uint8_t* target, const std::uint8_t* source, std::int32_t count);

// The same with every alpha replaced by ReflectionAlpha(alpha, strength).
void BlendReflectedRow(std::uint8_t* target, const std::uint8_t* source, std::int32_t count, std::uint8_t strength);

}  // namespace png
