// TImage: the image control. It holds a picture (TPicture) and paints it.
//
// Painting renders the part of the control's area it has to show into a
// device bitmap: the colour that lies beneath the control (its parent's face
// colour) first, then the picture drawn into DestRect() through the
// picture's own DrawToCanvas. Every paint starts again from the face colour,
// so a picture with alpha looks the same however often it is repainted.
//
// When the picture changes and has a positive width and height, an AutoSize
// control resizes itself to exactly that size, keeping its top-left corner.
// The control hands its Transparent setting to every picture it takes.
#pragma once

#include <QImage>
#include <QWidget>

#include "platform/core/Colors.h"
#include "platform/graphics/Picture.h"

namespace platform {

class TBitmap;

class TImage : public QWidget {
    Q_OBJECT

public:
    explicit TImage(QWidget* parent = nullptr);
    ~TImage() override;

    TPicture& Picture() { return FPicture; }

    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);
    bool Center() const { return FCenter; }
    void SetCenter(bool value);
    bool Proportional() const { return FProportional; }
    void SetProportional(bool value);
    bool Stretch() const { return FStretch; }
    void SetStretch(bool value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value);

    // Where the picture is drawn, in control coordinates: its natural size,
    // or scaled to the control by Stretch, or scaled down to fit keeping its
    // aspect ratio by Proportional; centred by Center (offset by half the
    // difference, rounded down).
    TRect DestRect() const;

    // The control's area as it paints it (background and picture).
    QImage Render();
    // The part `area` of it (control coordinates, within the control), with
    // the same pixels as that part of Render(). Painting renders only what
    // it has to show: the control takes the size of its picture, which a
    // hostile file can make many times larger than the window around it.
    QImage Render(const QRect& area);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void PictureChanged();
    TColor BackgroundColor() const;

    TPicture FPicture;
    bool FAutoSize = false;
    bool FCenter = false;
    bool FProportional = false;
    bool FStretch = false;
    bool FTransparent = false;
};

}  // namespace platform
