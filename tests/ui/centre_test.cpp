// Where a window's frame goes when it is centred on a work area, and which
// frame extents a window manager's property gives.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/ui/WindowPlace.h"

namespace {

TEST(CentredClientGeometry, CentresTheFrameAndKeepsALargerOneOnTheArea)
{
    struct TCase {
        const char* Name;
        QRect Area;
        QSize Client;
        QMargins Frame;  // left, top, right, bottom
        QPoint ExpectedClient;
    };
    const TCase cases[] = {
        // 1024 x 768 less a 40-pixel taskbar at the bottom; the main
        // window's 165 x 220 client area in a frame of 8, 31 above, 8, 8.
        {"main window's frame over a taskbar", QRect(0, 0, 1024, 728), QSize(165, 220), QMargins(8, 31, 8, 8),
         QPoint(429, 265)},
        {"taskbar at the top", QRect(0, 40, 1024, 768), QSize(165, 220), QMargins(8, 31, 8, 8), QPoint(429, 325)},
        // mutter's frame: a 37-pixel title bar and no borders.
        {"title bar only", QRect(0, 0, 640, 480), QSize(165, 220), QMargins(0, 37, 0, 0), QPoint(237, 148)},
        {"primary monitor on the right", QRect(640, 0, 640, 480), QSize(165, 220), QMargins(0, 37, 0, 0),
         QPoint(877, 148)},
        {"second screen to the left", QRect(-1280, 0, 1280, 984), QSize(322, 233), QMargins(8, 31, 8, 8),
         QPoint(-801, 387)},
        {"no frame known: the client is centred", QRect(0, 0, 640, 480), QSize(165, 220), QMargins(),
         QPoint(237, 130)},
        {"odd remainder rounds up-left", QRect(0, 0, 101, 101), QSize(10, 10), QMargins(), QPoint(45, 45)},
        {"as large as the area", QRect(10, 20, 300, 200), QSize(290, 170), QMargins(5, 25, 5, 5), QPoint(15, 45)},
        {"wider than the area", QRect(0, 0, 800, 600), QSize(900, 100), QMargins(0, 20, 0, 0), QPoint(0, 260)},
        {"taller than the area", QRect(0, 30, 800, 600), QSize(100, 700), QMargins(1, 20, 1, 1), QPoint(350, 50)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(platform::CentredClientGeometry(c.Area, c.Client, c.Frame), QRect(c.ExpectedClient, c.Client));
    }
}

TEST(FrameExtentsFromProperty, TakesFourPlausibleWidthsOnly)
{
    const std::uint32_t openbox[] = {1, 1, 24, 4};
    EXPECT_EQ(platform::FrameExtentsFromProperty(openbox, 4), QMargins(1, 24, 1, 4));
    const std::uint32_t widest[] = {platform::MaxFrameExtent, 0, platform::MaxFrameExtent, 0};
    EXPECT_EQ(platform::FrameExtentsFromProperty(widest, 4), QMargins(512, 512, 0, 0));

    const std::uint32_t tooWide[] = {0, 0, platform::MaxFrameExtent + 1, 0};
    const std::uint32_t negative[] = {0xFFFFFFFFu, 0, 30, 0};
    EXPECT_EQ(platform::FrameExtentsFromProperty(tooWide, 4), std::nullopt);
    EXPECT_EQ(platform::FrameExtentsFromProperty(negative, 4), std::nullopt);
    EXPECT_EQ(platform::FrameExtentsFromProperty(openbox, 3), std::nullopt);
    EXPECT_EQ(platform::FrameExtentsFromProperty(nullptr, 4), std::nullopt);
}

}  // namespace
