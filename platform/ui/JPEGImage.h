// TJPEGImage: a JPEG picture. Qt's JPEG reader decodes it into a 24-bit
// bitmap, which does the drawing.
//
// The class registers itself for "jpg" and "jpeg" with the picture holder at
// module start-up. A file the reader cannot decode raises EInvalidGraphic and
// leaves the picture as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/graphics/Graphic.h"
#include "platform/graphics/Picture.h"

namespace platform {

class TBitmap;

class TJPEGImage : public TGraphic {
public:
    static const TGraphicClass Class;

    TJPEGImage();
    ~TJPEGImage() override;

    // Reads the JPEG data from the position to the end of the stream.
    void LoadFromStream(TStream& stream) override;

    std::int32_t Width() const override;
    std::int32_t Height() const override;

    // The decoded picture: pf24bit, or empty before the first load.
    const TBitmap& Bitmap() const { return *FBitmap; }

    void DrawToCanvas(TCanvas& canvas, const TRect& rect) override;

private:
    std::unique_ptr<TBitmap> FBitmap;
};

// The reader's own explanation fills the placeholder.
inline constexpr std::string_view SJPEGError = "Cannot load image. %s (JPEG)";

}  // namespace platform
