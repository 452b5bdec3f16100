// Where the program's top-level windows appear: centred the first time they
// are shown, and afterwards where the user left them.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <optional>

class QWidget;

namespace platform {

// Where a window first appears, for every window of the program and on
// every platform: its frame (title bar and borders included) centred in the
// work area (the monitor less its panels) of the primary monitor, the one
// Windows calls the main display and X11 marks primary. The frame's margins
// are the window system's own: Windows gives them before the first showing,
// an X11 window manager answers _NET_REQUEST_FRAME_EXTENTS with them. Where
// neither is to be had, the client area is centred, and the frame once the
// window appears framed (unless it has been moved by then). Call before the
// window is first mapped (from its showEvent); a Wayland compositor places
// windows itself and ignores it.
void PlaceForFirstShowing(QWidget& window);

// The arithmetic of that placement: the client area's geometry, of
// clientSize, whose frame, clientSize grown by frame, is centred on area
// (rounded up and to the left). A frame wider or taller than the area starts
// at the area's edge, so that its title bar stays on the screen.
QRect CentredClientGeometry(const QRect& area, const QSize& clientSize, const QMargins& frame);

// _NET_FRAME_EXTENTS as a window manager wrote it (left, right, top,
// bottom), or nothing when it is not four plausible widths: no frame is
// wider than MaxFrameExtent pixels on any side.
constexpr std::uint32_t MaxFrameExtent = 512;
std::optional<QMargins> FrameExtentsFromProperty(const std::uint32_t* values, std::size_t count);

// Puts a window back where it was when it was hidden. A window manager may
// move a hidden window: mutter leaves the client where its frame was (a
// title bar's height higher) when it gives the window back, and Qt maps it
// there again, so every hide and show would lift the window further.
// Showing calls PlaceForFirstShowing the first time.
class TWindowPlace {
public:
    // From the window's showEvent, before it is mapped.
    void Showing(QWidget& window);
    // From the window's setVisible(false), before the window is unmapped:
    // once it is, the window manager may move it before Qt or this could
    // ask where it was.
    void Hiding(QWidget& window);

private:
    bool FPlaced = false;
    std::optional<QPoint> FLeftAt;        // the client area's top-left when hidden
    std::optional<QPoint> FLeftAtOnX11;   // the same in the X server's pixels
};

}  // namespace platform
