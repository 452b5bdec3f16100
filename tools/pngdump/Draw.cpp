/*
 * Reads a background colour from text and renders a picture over that colour into a bitmap file,
 * so that transparent parts show the colour.
 */
#include "Draw.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "png/PNGGraphic.h"

std::optional<platform::TColor> ParseColor(std::string_view text)
{
    if (text.size() != 6) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return std::nullopt;
        // Each digit shifts the earlier ones up four bits: "FF8000" ends as red 255, green 128,
        // blue 0.
        value = value << 4 | std::uint32_t(digit);
    }
    return platform::RGB(std::uint8_t(value >> 16), std::uint8_t(value >> 8), std::uint8_t(value));
}

void DrawPicture(platform::TGraphic& picture, const TDrawOptions& options)
{
    const std::int32_t w = options.StretchWidth.value_or(picture.Width());
    const std::int32_t h = options.StretchHeight.value_or(picture.Height());
    if (auto* png = dynamic_cast<png::TPNGGraphic*>(&picture)) png->SetShowReflection(options.Reflection);
    // Rounded down, so a height of 101 adds 50 rows. They are added for other kinds of picture
    // too, though only a TPNGGraphic is told to show a reflection.
    const std::int32_t below = options.Reflection ? h / 2 : 0;

    platform::TBitmap canvas;
    canvas.SetPixelFormat(platform::TPixelFormat::pf32bit);
    canvas.SetSize(w, h + below);
    canvas.Canvas().Brush.Color = options.Background;
    canvas.Canvas().FillRect(platform::Rect(0, 0, w, h + below));
    picture.DrawToCanvas(canvas.Canvas(), platform::Rect(0, 0, w, h));
    canvas.SaveToFile(options.Out);
}
