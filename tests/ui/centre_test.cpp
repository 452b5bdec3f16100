// Where a window's frame goes when it is centred on a work area.
#include <gtest/gtest.h>

#include "platform/ui/QtGlue.h"

namespace {

TEST(CentredTopLeft, CentresTheFrameAndKeepsALargerOneOnTheArea)
{
    struct TCase {
        const char* Name;
        QRect Area;
        QSize Frame;
        QPoint Expected;
    };
    const TCase cases[] = {
        // 1024 x 768 less a 40-pixel taskbar at the bottom; the main
        // window's 165 x 220 client area in a frame of 8, 31 above.
        {"main window's frame over a taskbar", QRect(0, 0, 1024, 728), QSize(181, 259), QPoint(421, 234)},
        {"taskbar at the top", QRect(0, 40, 1024, 728), QSize(181, 259), QPoint(421, 274)},
        {"second screen to the left", QRect(-1280, 0, 1280, 984), QSize(338, 272), QPoint(-809, 356)},
        {"odd remainder rounds up-left", QRect(0, 0, 101, 101), QSize(10, 10), QPoint(45, 45)},
        {"as large as the area", QRect(10, 20, 300, 200), QSize(300, 200), QPoint(10, 20)},
        {"wider than the area", QRect(0, 0, 800, 600), QSize(900, 100), QPoint(0, 250)},
        {"taller than the area", QRect(0, 30, 800, 600), QSize(100, 700), QPoint(350, 30)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(platform::CentredTopLeft(c.Area, c.Frame), c.Expected);
    }
}

}  // namespace
