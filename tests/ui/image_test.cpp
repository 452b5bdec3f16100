// The image control: it takes the size of each picture it is given and asks
// the picture to draw itself into the right rectangle.
#include <gtest/gtest.h>

#include "common/QtApp.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphic.h"
#include "platform/core/Streams.h"
#include "platform/ui/Image.h"

using namespace platform;

namespace {

// A picture of a given size that records where it was asked to draw and
// fills that rectangle with red.
class TProbePicture : public TGraphic {
public:
    TProbePicture(int w, int h) : W(w), H(h) {}
    void LoadFromStream(TStream&) override {}
    std::int32_t Width() const override { return W; }
    std::int32_t Height() const override { return H; }
    void DrawToCanvas(TCanvas& canvas, const TRect& rect) override
    {
        LastRect = rect;
        ++Draws;
        canvas.Brush.Color = clRed;
        canvas.FillRect(rect);
    }
    int W, H;
    TRect LastRect{};
    int Draws = 0;
};

}  // namespace

TEST(ImageControl, AutoSizeTakesThePictureSizeKeepingTheCorner)
{
    EnsureQtApp();
    QWidget parent;
    TImage image(&parent);
    image.setGeometry(4, 4, 150, 150);
    image.SetAutoSize(true);

    image.Picture().SetGraphic(std::make_unique<TProbePicture>(120, 90));
    EXPECT_EQ(image.geometry(), QRect(4, 4, 120, 90));

    // A picture without size leaves the control as it is.
    image.Picture().SetGraphic(std::make_unique<TProbePicture>(0, 50));
    EXPECT_EQ(image.geometry(), QRect(4, 4, 120, 90));

    image.Picture().SetGraphic(std::make_unique<TProbePicture>(200, 160));
    EXPECT_EQ(image.geometry(), QRect(4, 4, 200, 160));
}

TEST(ImageControl, DestinationRectangleFollowsCenterProportionalAndStretch)
{
    EnsureQtApp();
    struct Case {
        bool center, proportional, stretch;
        int pw, ph;
        TRect expected;
    } cases[] = {
        {false, false, false, 60, 40, Rect(0, 0, 60, 40)},
        {true, false, false, 60, 40, Rect(20, 30, 80, 70)},        // (100-60)/2, (100-40)/2
        {true, true, false, 60, 40, Rect(20, 30, 80, 70)},         // fits: natural size
        {true, true, false, 200, 100, Rect(0, 25, 100, 75)},       // scaled down to fit
        {false, true, false, 100, 400, Rect(0, 0, 25, 100)},
        {false, false, true, 60, 40, Rect(0, 0, 100, 100)},
        {true, true, true, 60, 40, Rect(0, 17, 100, 83)},          // stretched keeping aspect
        {true, false, false, 319, 163, Rect(-110, -32, 209, 131)}, // larger, not scaled: rounded down
    };
    for (const Case& c : cases) {
        TImage image;
        image.resize(100, 100);
        image.SetCenter(c.center);
        image.SetProportional(c.proportional);
        image.SetStretch(c.stretch);
        image.Picture().SetGraphic(std::make_unique<TProbePicture>(c.pw, c.ph));
        EXPECT_EQ(image.DestRect(), c.expected) << c.pw << "x" << c.ph << " center " << c.center << " prop "
                                                << c.proportional << " stretch " << c.stretch;
    }
}

TEST(ImageControl, PaintsTheParentFaceColourThenThePicture)
{
    EnsureQtApp();
    QWidget parent;
    QPalette face = parent.palette();
    face.setColor(QPalette::Window, QColor(10, 20, 30));
    parent.setPalette(face);
    TImage image(&parent);
    image.resize(10, 10);
    image.SetCenter(true);
    auto probe = std::make_unique<TProbePicture>(4, 4);
    TProbePicture* picture = probe.get();
    image.Picture().SetGraphic(std::move(probe));

    const QImage shown = image.Render();
    EXPECT_EQ(picture->LastRect, Rect(3, 3, 7, 7));
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(10, 20, 30));
    EXPECT_EQ(shown.pixelColor(3, 3), QColor(255, 0, 0));
    EXPECT_EQ(shown.pixelColor(7, 7), QColor(10, 20, 30));
}

// A paint renders only the part it shows, and that part has the pixels the
// whole control would have there, wherever the picture lies against it.
TEST(ImageControl, APartRendersAsThatPartOfTheWhole)
{
    EnsureQtApp();
    QWidget parent;
    TImage image(&parent);
    image.SetCenter(true);
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pfDevice);
    bitmap->SetSize(37, 23);
    for (std::int32_t y = 0; y < 23; ++y)
        for (std::int32_t x = 0; x < 37; ++x) bitmap->SetPixelColor(x, y, RGB(std::uint8_t(x * 7), std::uint8_t(y * 11), 90));
    image.Picture().SetGraphic(std::move(bitmap));

    struct Case {
        QSize Control;
        QRect Area;
    } cases[] = {
        {{60, 40}, {0, 0, 60, 40}},    // the whole control, the picture inside it
        {{60, 40}, {5, 3, 20, 30}},    // across the picture's top-left edge
        {{60, 40}, {40, 20, 20, 20}},  // across its bottom-right edge
        {{20, 10}, {3, 2, 9, 6}},      // the picture larger than the control
        {{20, 10}, {15, 5, 30, 30}},   // an area reaching past the control
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Control.width() << "x" << c.Control.height() << " area " << c.Area.x()
                                        << "," << c.Area.y() << " " << c.Area.width() << "x" << c.Area.height());
        image.resize(c.Control);
        const QRect part = c.Area & image.rect();
        EXPECT_EQ(image.Render(c.Area), image.Render().copy(part));
    }
}
