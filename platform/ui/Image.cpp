/*
 * Places a picture within a widget and paints it through an off-screen bitmap. The setters store a
 * flag and request a repaint, while changes of the picture itself arrive through its OnChange
 * callback, which can also resize the control. paintEvent passes the exposed part to Render, which
 * asks DestRect for the placement each time, so a change of flag, control size or picture needs no
 * cached layout to be refreshed.
 */
#include "platform/ui/Image.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/ui/QtGlue.h"

namespace platform {

TImage::TImage(QWidget* parent) : QWidget(parent)
{
    // Replacing this handler through Picture() would cut the control off from its picture's
    // changes: no automatic resize, no Transparent setting handed over and no repaint.
    FPicture.OnChange = [this](TPicture&) { PictureChanged(); };
}

TImage::~TImage() = default;

void TImage::SetAutoSize(bool value)
{
    FAutoSize = value;
    // Applies the size of a picture that is already loaded; switching AutoSize off leaves the
    // control at its present size.
    if (value) PictureChanged();
}

void TImage::SetCenter(bool value)
{
    FCenter = value;
    update();
}

void TImage::SetProportional(bool value)
{
    FProportional = value;
    update();
}

void TImage::SetStretch(bool value)
{
    FStretch = value;
    update();
}

void TImage::SetTransparent(bool value)
{
    FTransparent = value;
    if (TGraphic* graphic = FPicture.Graphic()) graphic->SetTransparent(value);
    update();
}

void TImage::PictureChanged()
{
    if (TGraphic* graphic = FPicture.Graphic()) {
        graphic->SetTransparent(FTransparent);
        if (FAutoSize && graphic->Width() > 0 && graphic->Height() > 0)
            resize(graphic->Width(), graphic->Height());
    }
    update();
}

TRect TImage::DestRect() const
{
    const std::int32_t cw = width();
    const std::int32_t ch = height();
    std::int32_t w = FPicture.Width();
    std::int32_t h = FPicture.Height();

    // Proportional alone only shrinks a picture that is too large; together with Stretch it also
    // enlarges a small one.
    if (FStretch || (FProportional && (w > cw || h > ch))) {
        if (FProportional && w > 0 && h > 0) {
            const double aspect = double(w) / double(h);
            if (w > h) {
                w = cw;
                h = std::int32_t(cw / aspect);
                // Fitting the longer side can still overflow the other. A 400 x 300 picture in a
                // 200 x 100 control first becomes 200 x 150, then 133 x 100.
                if (h > ch) {
                    h = ch;
                    w = std::int32_t(ch * aspect);
                }
            } else {
                h = ch;
                w = std::int32_t(ch * aspect);
                if (w > cw) {
                    w = cw;
                    h = std::int32_t(cw / aspect);
                }
            }
        } else {
            w = cw;
            h = ch;
        }
    }

    std::int32_t x = 0;
    std::int32_t y = 0;
    if (FCenter) {
        // Integer division would round towards zero: for a control 100 wide and a picture 103
        // wide, floor gives -2 where it would give -1.
        x = std::int32_t(std::floor((cw - w) / 2.0));
        y = std::int32_t(std::floor((ch - h) / 2.0));
    }
    return Rect(x, y, x + w, y + h);
}

TColor TImage::BackgroundColor() const
{
    const QWidget* below = parentWidget() ? parentWidget() : this;
    return ToTColor(below->palette().color(below->backgroundRole()));
}

QImage TImage::Render() { return Render(rect()); }

QImage TImage::Render(const QRect& area)
{
    const QRect part = area & rect();
    TBitmap surface;
    // ToQImage copies this format directly, without an intermediate conversion.
    surface.SetPixelFormat(TPixelFormat::pfDevice);
    surface.SetSize(part.width(), part.height());
    TCanvas& canvas = surface.Canvas();
    canvas.Brush.Color = BackgroundColor();
    canvas.FillRect(Rect(0, 0, part.width(), part.height()));
    if (TGraphic* graphic = FPicture.Graphic(); graphic && !graphic->Empty()) {
        // The surface's origin is the part's corner.
        const TRect dest = DestRect();
        canvas.StretchDraw(Rect(dest.Left - part.x(), dest.Top - part.y(), dest.Right - part.x(), dest.Bottom - part.y()),
                           *graphic);
    }
    return ToQImage(surface);
}

void TImage::paintEvent(QPaintEvent* event)
{
    const QRect part = event->rect() & rect();
    // Leaves before a bitmap of no size is created.
    if (part.isEmpty()) return;
    QPainter painter(this);
    painter.drawImage(part.topLeft(), Render(part));
}

}  // namespace platform
