// pngdump's --draw: the loaded picture drawn through its own DrawToCanvas
// onto a pf32bit canvas filled with one colour, the canvas saved as a BMP.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/core/Colors.h"

namespace platform {
class TGraphic;
}

struct TDrawOptions {
    platform::TColor Background = platform::clBlack;
    std::filesystem::path Out;
    // Drawn with the mirrored reflection below it (PNG pictures only).
    bool Reflection = false;
    // Width and height of the rectangle; the picture's own size when absent.
    std::optional<std::int32_t> StretchWidth;
    std::optional<std::int32_t> StretchHeight;
};

// "RRGGBB", six hex digits, red first.
std::optional<platform::TColor> ParseColor(std::string_view text);

// The canvas is as large as the rectangle at (0, 0), plus the reflection's
// rows (half its height) when asked, so the reflection lands on the canvas.
void DrawPicture(platform::TGraphic& picture, const TDrawOptions& options);
