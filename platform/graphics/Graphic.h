// TGraphic: the base of every picture class (bitmaps, PNG, JPEG pictures).
//
// A graphic loads itself from a stream, knows its size and draws itself into a
// rectangle of a canvas. While it loads it may send progress notifications to
// whoever listens (OnProgress).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/core/Colors.h"

namespace platform {

class TCanvas;
class TStream;

enum class TProgressStage { psStarting, psRunning, psEnding };

class TGraphic;
using TProgressEvent = std::function<void(TGraphic& Sender, TProgressStage Stage, std::uint8_t PercentDone,
                                          bool RedrawNow, const TRect& R, const std::string& Msg)>;

class TGraphic {
public:
    TGraphic() = default;
    TGraphic(const TGraphic&) = delete;
    TGraphic& operator=(const TGraphic&) = delete;
    virtual ~TGraphic() = default;

    virtual void LoadFromStream(TStream& stream) = 0;
    // Opens the file as a stream and loads from it.
    virtual void LoadFromFile(const std::filesystem::path& path);
    // Graphics that cannot be saved raise EInvalidGraphic.
    virtual void SaveToStream(TStream& stream) const;
    // Replaces the file by the whole saved picture or leaves it as it was.
    void SaveToFile(const std::filesystem::path& path) const;

    virtual std::int32_t Width() const = 0;
    virtual std::int32_t Height() const = 0;
    virtual bool Empty() const { return Width() <= 0 || Height() <= 0; }

    // Takes the picture of another graphic; raises EInvalidGraphic when it
    // cannot take that kind.
    virtual void Assign(const TGraphic& source);

    // Draws the graphic into the rectangle of the canvas (canvas coordinates),
    // scaling it when the rectangle's size differs from the graphic's. The
    // canvas's Draw and StretchDraw call it.
    virtual void DrawToCanvas(TCanvas& canvas, const TRect& rect) = 0;

    // Transparent drawing leaves out the transparent colour (bitmaps) or uses
    // the picture's own transparency.
    bool Transparent() const { return FTransparent; }
    virtual void SetTransparent(bool value);

    TProgressEvent OnProgress;
    std::function<void(TGraphic& Sender)> OnChange;

protected:
    void Progress(TProgressStage stage, std::uint8_t percentDone, bool redrawNow, const TRect& rect,
                  const std::string& message);
    void Changed();

private:
    bool FTransparent = false;
};

}  // namespace platform
