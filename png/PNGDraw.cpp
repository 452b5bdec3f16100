#include "png/PNGGraphic.h"

namespace png {

// Copies the picture as any bitmap until alpha blending takes over here.
void TPNGGraphic::DrawToCanvas(platform::TCanvas& canvas, const platform::TRect& rect)
{
    TBitmap::DrawToCanvas(canvas, rect);
}

}  // namespace png
