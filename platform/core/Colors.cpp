/*
 * Resolves colour numbers to plain RGB, with the button face colour held in one process-wide
 * value, and intersects rectangles.
 */
#include "platform/core/Colors.h"

#include <algorithm>

namespace platform {

namespace {
TColor gButtonFace = RGB(240, 240, 240);
}

void SetButtonFaceColor(TColor rgb) { gButtonFace = rgb & 0xFFFFFF; }

TColor ColorToRGB(TColor color)
{
    if (color == clBtnFace) return gButtonFace;
    // Tested before the mask below, which would turn 0x1FFFFFFF into 0xFFFFFF, white.
    if (color == clNone) return clBlack;
    return color & 0xFFFFFF;
}

TRect IntersectRect(const TRect& a, const TRect& b)
{
    TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
    if (r.IsEmpty()) return TRect{};
    return r;
}

}  // namespace platform
