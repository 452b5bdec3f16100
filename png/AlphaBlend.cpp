#include "png/AlphaBlend.h"

namespace png {

// Both loops treat the pixel as four equal lanes and give the fourth lane a
// weight of 0, which leaves it as it was: uniform lanes without a gap in the
// stores are what lets the compiler turn the loop into vector code.

void BlendRow(std::uint8_t* __restrict target, const std::uint8_t* __restrict source, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* s = source + std::int64_t(i) * 4;
        std::uint8_t* d = target + std::int64_t(i) * 4;
        const std::int32_t a = s[3];
        const std::int32_t weights[4] = {a, a, a, 0};
        for (int c = 0; c < 4; ++c) {
            const std::int32_t dc = d[c];
            d[c] = std::uint8_t(((std::int32_t(s[c]) - dc) * weights[c] + dc * 256) >> 8);
        }
    }
}

void BlendReflectedRow(std::uint8_t* __restrict target, const std::uint8_t* __restrict source, std::int32_t count,
                       std::uint8_t strength)
{
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* s = source + std::int64_t(i) * 4;
        std::uint8_t* d = target + std::int64_t(i) * 4;
        const std::int32_t a = ReflectionAlpha(s[3], strength);
        const std::int32_t weights[4] = {a, a, a, 0};
        for (int c = 0; c < 4; ++c) {
            const std::int32_t dc = d[c];
            d[c] = std::uint8_t(((std::int32_t(s[c]) - dc) * weights[c] + dc * 256) >> 8);
        }
    }
}

}  // namespace png
