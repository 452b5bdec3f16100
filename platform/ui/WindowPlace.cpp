#include "platform/ui/WindowPlace.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#ifdef WEATHER_UI_XCB
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#endif

namespace platform {

namespace {

// A frame Qt reports while it is still learning it can be anything (KWin's
// first answer makes Qt report a frame of minus the window's size).
bool PlausibleFrame(const QMargins& frame)
{
    for (const int side : {frame.left(), frame.top(), frame.right(), frame.bottom()})
        if (side < 0 || side > int(MaxFrameExtent)) return false;
    return !frame.isNull();
}

#ifdef WEATHER_UI_XCB

struct TFree {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using TReply = std::unique_ptr<T, TFree>;

// How long a window manager that says it answers the request is given to
// write the extents; mutter, KWin and openbox take a few milliseconds.
constexpr auto FrameExtentsWait = std::chrono::milliseconds(500);

xcb_atom_t ExistingAtom(xcb_connection_t* connection, const char* name)
{
    // only_if_exists: asking must not create the atom on the server.
    TReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool RootSupports(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t supported, xcb_atom_t wanted)
{
    // _NET_SUPPORTED lists a few hundred atoms at most; more is not read.
    TReply<xcb_get_property_reply_t> list(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, 0, 1024), nullptr));
    if (!list || list->format != 32 || list->type != XCB_ATOM_ATOM) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(list.get()));
    const int count = xcb_get_property_value_length(list.get()) / 4;
    return std::find(atoms, atoms + count, wanted) != atoms + count;
}

std::optional<QMargins> ReadFrameExtents(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t extents)
{
    TReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (!reply || reply->format != 32 || reply->type != XCB_ATOM_CARDINAL) return std::nullopt;
    return FrameExtentsFromProperty(static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())),
                                    std::size_t(xcb_get_property_value_length(reply.get())) / 4);
}

// The frame an X11 window manager will put around a window not yet mapped:
// it writes _NET_FRAME_EXTENTS on the window when asked by
// _NET_REQUEST_FRAME_EXTENTS. Asked only of a manager that lists the
// request as supported, and waited for a bounded time.
std::optional<QMargins> RequestFrameExtents(QWindow& window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return std::nullopt;
    const xcb_atom_t supported = ExistingAtom(connection, "_NET_SUPPORTED");
    const xcb_atom_t request = ExistingAtom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = ExistingAtom(connection, "_NET_FRAME_EXTENTS");
    if (supported == XCB_ATOM_NONE || request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE) return std::nullopt;

    const auto id = static_cast<xcb_window_t>(window.winId());
    TReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr));
    if (!geometry || !RootSupports(connection, geometry->root, supported, request)) return std::nullopt;

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    xcb_send_event(connection, 0, geometry->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);

    const auto deadline = std::chrono::steady_clock::now() + FrameExtentsWait;
    for (;;) {
        if (std::optional<QMargins> margins = ReadFrameExtents(connection, id, extents)) return margins;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Where the server has a window's client area: the truth, where Qt's
// geometry lags behind until it has read the window manager's events.
std::optional<QPoint> ServerPosition(QWindow& window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return std::nullopt;
    const auto id = static_cast<xcb_window_t>(window.winId());
    TReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr));
    if (!geometry) return std::nullopt;
    TReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, id, geometry->root, 0, 0), nullptr));
    if (!origin) return std::nullopt;
    return QPoint(origin->dst_x, origin->dst_y);
}

// How long a window manager is given to hand a hidden window back to the
// root window; it does so as soon as it reads the unmapping.
constexpr auto WithdrawWait = std::chrono::milliseconds(250);

// Puts a hidden window at position on the server, once the window manager
// has handed it back to the root window (and moved it, maybe): a window
// shown while its manager has not yet done so would be taken back in at the
// position the manager then gives it. Qt's own move would not do: Qt skips
// it while it still believes the window is where it was, and a show soon
// after the hide overtakes the manager's event about the move.
void MoveOnServer(QWindow& window, const QPoint& position)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const auto deadline = std::chrono::steady_clock::now() + WithdrawWait;
    for (;;) {
        TReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr));
        if (!tree) return;
        if (tree->parent == tree->root) break;
        if (std::chrono::steady_clock::now() >= deadline) return;  // a manager that keeps it: it knows where
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (ServerPosition(window) == position) return;
    const std::uint32_t values[] = {std::uint32_t(std::int32_t(position.x())),
                                    std::uint32_t(std::int32_t(position.y()))};
    xcb_configure_window(connection, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(connection);
}

bool OnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

#endif

QMargins FrameMargins(QWidget& window)
{
    QWindow* native = window.windowHandle();
    if (!native) return {};
    // Windows knows a window's frame from its style as soon as the window
    // exists; Qt's X11 windows learn theirs only once the manager has
    // framed them.
    const QMargins known = native->frameMargins();
    if (PlausibleFrame(known)) return known;
#ifdef WEATHER_UI_XCB
    if (OnX11()) return RequestFrameExtents(*native).value_or(QMargins());
#endif
    return {};
}

// Centres a window placed without its frame once the window manager has
// framed it and Qt knows the frame, unless the window has moved meanwhile.
// For managers that do not answer _NET_REQUEST_FRAME_EXTENTS (KWin): the
// window shifts by half its frame once, as it appears. Such a manager may
// write the frame only after the window's first exposure, and Qt tells
// nobody when it learns the frame, so from the exposure on Qt is asked
// every FramePollMs for at most FramePollLimit times.
class TCentreWhenFramed : public QObject {
public:
    TCentreWhenFramed(QWidget& window, const QRect& area)
        : QObject(window.windowHandle()), FWindow(&window), FArea(area), FPlaced(window.geometry())
    {
        window.windowHandle()->installEventFilter(this);
        FPoll.setInterval(FramePollMs);
        connect(&FPoll, &QTimer::timeout, this, &TCentreWhenFramed::Check);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed() && !FPoll.isActive()) {
            watched->removeEventFilter(this);
            FPoll.start();
            Check();
        }
        return false;
    }

private:
    static constexpr int FramePollMs = 20;
    static constexpr int FramePollLimit = 50;

    void Check()
    {
        QWindow* native = FWindow ? FWindow->windowHandle() : nullptr;
        const QMargins frame = native ? native->frameMargins() : QMargins();
        const bool known = PlausibleFrame(frame);
        const bool moved = !FWindow || FWindow->geometry() != FPlaced;
        if (!known && !moved && ++FPolls < FramePollLimit) return;
        if (known && !moved) FWindow->setGeometry(CentredClientGeometry(FArea, FPlaced.size(), frame));
        FPoll.stop();
        deleteLater();
    }

    QPointer<QWidget> FWindow;
    QRect FArea;
    QRect FPlaced;
    QTimer FPoll;
    int FPolls = 0;
};

}  // namespace

QRect CentredClientGeometry(const QRect& area, const QSize& clientSize, const QMargins& frame)
{
    const QSize frameSize = clientSize.grownBy(frame);
    const QPoint frameTopLeft(area.x() + std::max(0, (area.width() - frameSize.width()) / 2),
                              area.y() + std::max(0, (area.height() - frameSize.height()) / 2));
    return QRect(frameTopLeft + QPoint(frame.left(), frame.top()), clientSize);
}

std::optional<QMargins> FrameExtentsFromProperty(const std::uint32_t* values, std::size_t count)
{
    if (!values || count != 4) return std::nullopt;
    if (std::any_of(values, values + 4, [](std::uint32_t value) { return value > MaxFrameExtent; }))
        return std::nullopt;
    return QMargins(int(values[0]), int(values[2]), int(values[1]), int(values[3]));
}

void PlaceForFirstShowing(QWidget& window)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // The client geometry, not move(): Qt turns a frame position into the
    // client's with the frame it has learnt, none before an X11 window is
    // first mapped; a client position (static gravity on X11) is where the
    // client goes.
    const QRect area = screen->availableGeometry();
    const QMargins frame = FrameMargins(window);
    window.setGeometry(CentredClientGeometry(area, window.size(), frame));
    if (!PlausibleFrame(frame) && window.windowHandle()) new TCentreWhenFramed(window, area);
}

void TWindowPlace::Showing(QWidget& window)
{
    if (!FPlaced) {
        FPlaced = true;
        PlaceForFirstShowing(window);
        return;
    }
    if (!FLeftAt) return;
    if (window.geometry().topLeft() != *FLeftAt) window.setGeometry(QRect(*FLeftAt, window.size()));
#ifdef WEATHER_UI_XCB
    QWindow* native = window.windowHandle();
    if (native && FLeftAtOnX11) MoveOnServer(*native, *FLeftAtOnX11);
#endif
}

void TWindowPlace::Hiding(QWidget& window)
{
    FLeftAt = window.geometry().topLeft();
#ifdef WEATHER_UI_XCB
    QWindow* native = window.windowHandle();
    FLeftAtOnX11 = native && OnX11() ? ServerPosition(*native) : std::nullopt;
#endif
}

}  // namespace platform
