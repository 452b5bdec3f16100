#include "png/AlphaBlend.h"

namespace png {

namespace {

// Four pixels at a time as sixteen equal byte lanes, the fourth byte of each
// pixel weighted 0, which leaves it as it was. A fixed-length loop over
// uniform lanes is what the compiler vectorises at -O2, and since every
// lane's result fits in 16 bits it narrows the 32-bit arithmetic itself; the
// pixels past the last whole block go one by one.
template <typename AlphaOf>
inline void BlendPixels(std::uint8_t* __restrict target, const std::uint8_t* __restrict source, std::int32_t count,
                        AlphaOf alphaOf)
{
    constexpr int Block = 4;
    std::int32_t i = 0;
    for (; i + Block <= count; i += Block) {
        const std::uint8_t* s = source + std::int64_t(i) * 4;
        std::uint8_t* d = target + std::int64_t(i) * 4;
        std::int16_t weights[Block * 4];
        for (int p = 0; p < Block; ++p) {
            const auto a = std::int16_t(BlendWeight(alphaOf(s[4 * p + 3])));
            weights[4 * p] = a;
            weights[4 * p + 1] = a;
            weights[4 * p + 2] = a;
            weights[4 * p + 3] = 0;
        }
        for (int k = 0; k < Block * 4; ++k) {
            const std::int32_t dk = d[k];
            d[k] = std::uint8_t(((std::int32_t(s[k]) - dk) * weights[k] + dk * 256) >> 8);
        }
    }
    for (; i < count; ++i) {
        const std::uint8_t* s = source + std::int64_t(i) * 4;
        std::uint8_t* d = target + std::int64_t(i) * 4;
        const std::uint8_t a = alphaOf(s[3]);
        for (int c = 0; c < 3; ++c) d[c] = BlendChannel(s[c], d[c], a);
    }
}

}  // namespace

void BlendRow(std::uint8_t* target, const std::uint8_t* source, std::int32_t count)
{
    BlendPixels(target, source, count, [](std::uint8_t alpha) { return alpha; });
}

void BlendReflectedRow(std::uint8_t* target, const std::uint8_t* source, std::int32_t count, std::uint8_t strength)
{
    BlendPixels(target, source, count, [strength](std::uint8_t alpha) { return ReflectionAlpha(alpha, strength); });
}

}  // namespace png
