// Colour values, points and rectangles shared by the whole program.
#pragma once

#include <cstdint>

namespace platform {

// A colour as a 32-bit number: red in the low byte, then green, then blue.
// Values with the top byte 0x80 name system colours; ColorToRGB resolves them.
using TColor = std::uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clNone = 0x1FFFFFFF;      // "no colour"
inline constexpr TColor clBtnFace = 0x8000000F;   // the system's button face colour

constexpr TColor RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}
constexpr std::uint8_t GetRValue(TColor c) { return std::uint8_t(c); }
constexpr std::uint8_t GetGValue(TColor c) { return std::uint8_t(c >> 8); }
constexpr std::uint8_t GetBValue(TColor c) { return std::uint8_t(c >> 16); }

// Resolves a system colour to its RGB value; ordinary colours pass unchanged.
// clNone resolves to black.
TColor ColorToRGB(TColor color);

// The RGB value that clBtnFace resolves to. The UI layer sets it from the
// toolkit's palette at start-up; until then it is light gray (240, 240, 240).
void SetButtonFaceColor(TColor rgb);

struct TPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// A rectangle in the Windows sense: Right and Bottom lie just outside it.
struct TRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;

    constexpr std::int32_t Width() const { return Right - Left; }
    constexpr std::int32_t Height() const { return Bottom - Top; }
    constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

constexpr TRect Rect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    return TRect{left, top, right, bottom};
}

// The common part of two rectangles; empty (all zero) when they do not meet.
TRect IntersectRect(const TRect& a, const TRect& b);

}  // namespace platform
