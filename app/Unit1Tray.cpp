// The tray icon and its popup menu.
//
// Qt's tray on Linux is one of two kinds, chosen by Qt once, at the first
// tray icon: the StatusNotifierItem D-Bus protocol when a watcher on the
// session bus reports a registered host (KDE Plasma, GNOME with an
// AppIndicator extension, the Wayland panels), else the XEmbed system tray of
// X11 panels (tint2, trayer, xfce4-panel's old tray). So the icon is made
// only once there is a tray of either kind (TTrayWatch): a program started
// before its panel then gets the kind the panel hosts. The menu is made at
// once; the main window never waits for the tray.
//
// Over D-Bus the menu is handed to the icon (setContextMenu): Qt exports it
// over com.canonical.dbusmenu, the host draws it in its own style at its own
// place, and choosing an item there triggers the same QAction. Qt gives the
// QMenu a platform menu exactly when its tray is such a platform one, so that
// is how the kind is told. A host that draws no exported menus (swaybar)
// calls the item's ContextMenu instead, and the program opens its own menu
// at the point given (TTrayContextMenu, with the item's other entry points).
//
// Under XEmbed the menu opens when the right button is released over the
// icon. Qt reports the right button through QSystemTrayIcon::activated
// (Context), which its X11 icon window emits on the press (and setContextMenu
// would open the menu on the press too). So the menu is opened here by hand: a
// watcher on the application sees each right press and release; a Context
// activation that comes while a right press is being delivered waits for the
// release of that press over the same window. A Context activation without a
// press behind it comes from a host that does its own mouse handling, which
// sends it on the release already: the menu opens at once.
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

#ifdef WEATHER_TRAY_DBUS
#include <QDBusMessage>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#endif

#include "about/Unit2.h"
#include "app/TrayWatch.h"
#include "app/Unit1.h"

#ifdef WEATHER_TRAY_DBUS
// QtDBus calls each hook given here with every method call that comes to the
// process, on the GUI thread, before the call is delivered. It is exported
// for its long-standing users (KDE's daemons) but declared in no header.
QT_BEGIN_NAMESPACE
extern Q_DBUS_EXPORT void qDBusAddSpyHook(void (*)(const QDBusMessage&));
QT_END_NAMESPACE
#endif

namespace {

// The menu opens with its top-left corner at the point (Qt moves it as
// needed to keep it on the screen); a second request while it is open does
// nothing.
void OpenMenu(QMenu* menu, const QPoint& point)
{
    if (!menu || menu->isVisible()) return;
    menu->popup(point);
}

// Qt's XEmbed icon connects, by the signal's name, to the native interface's
// systemTrayWindowChanged, which only the xcb platform has. Elsewhere
// (offscreen, minimal) that connection fails with a warning and nothing is
// lost: the signal only tells of a tray window that moved to another screen.
// While the icon is shown there, that one message is dropped; every other
// goes on to the handler that was set before.
class TQuietTrayWindowSignal {
public:
    TQuietTrayWindowSignal()
    {
        if (QGuiApplication::platformName() == QLatin1String("xcb")) return;
        Previous = qInstallMessageHandler(&Filter);
        FInstalled = true;
    }
    ~TQuietTrayWindowSignal()
    {
        if (FInstalled) qInstallMessageHandler(Previous);
    }
    TQuietTrayWindowSignal(const TQuietTrayWindowSignal&) = delete;
    TQuietTrayWindowSignal& operator=(const TQuietTrayWindowSignal&) = delete;

private:
    static void Filter(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type == QtWarningMsg && context.category && qstrcmp(context.category, "qt.core.qobject.connect") == 0 &&
            text.contains(QLatin1String("systemTrayWindowChanged")))
            return;
        Previous(type, context, text);
    }

    static inline QtMessageHandler Previous = nullptr;
    bool FInstalled = false;
};

class TTrayMouseWatcher : public QObject {
public:
    TTrayMouseWatcher(QSystemTrayIcon* icon, QMenu* menu) : QObject(icon), FMenu(menu)
    {
        qApp->installEventFilter(this);
        connect(icon, &QSystemTrayIcon::activated, this, &TTrayMouseWatcher::Activated);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only the widget's own delivery counts (Qt also shows the event to
        // the widget's window first).
        if (!watched->isWidgetType()) return false;
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease) return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::RightButton) return false;

        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::MouseButtonPress) {
            FPressed = widget;
            FPending = nullptr;
        } else {
            const bool open = FPending == widget && widget->rect().contains(mouse->position().toPoint());
            FPressed = nullptr;
            FPending = nullptr;
            if (open) OpenMenu(FMenu, QCursor::pos());
        }
        return false;
    }

private:
    void Activated(QSystemTrayIcon::ActivationReason reason)
    {
        // Left clicks and double clicks do nothing.
        if (reason != QSystemTrayIcon::Context) return;
        if (FPressed)
            FPending = FPressed;  // the icon window's own press: wait for its release
        else
            OpenMenu(FMenu, QCursor::pos());
    }

    QPointer<QMenu> FMenu;
    QPointer<QWidget> FPressed;  // the widget of the right press being delivered
    QPointer<QWidget> FPending;  // the icon window whose release opens the menu
};

#ifdef WEATHER_TRAY_DBUS

// The StatusNotifierItem's entry points, as a host calls them over D-Bus on
// /StatusNotifierItem (interface org.kde.StatusNotifierItem), and what each
// does here:
//
//   ContextMenu(x, y)          opens PopupMenu1 at (x, y), the host's point on
//                              the screen: a right click in a host that draws
//                              no exported menus
//   Activate(x, y)             nothing: a left click
//   SecondaryActivate(x, y)    nothing: a middle click
//   Scroll(delta, orientation) nothing
//
// Qt's item answers all four and reports the first three as activations
// (Context, Trigger, MiddleClick), without the point. The pointer's position
// is no stand-in: while the pointer is over a Wayland panel, Xwayland gives
// its X clients the place where it last left an X window. So the point is
// taken from the ContextMenu call itself by a spy hook, which sees the call
// just before Qt's item does. Every other way to the arguments replaces a
// part of Qt's item: an object of our own at its path is refused while Qt's
// is there, and an adaptor of our own for the interface would have to serve
// all the item's properties as well; the hook leaves Qt's item whole. Its
// cost: each incoming call passes the GUI thread once before its delivery,
// where every object that takes calls here lives anyway.
class TTrayContextMenu : public QObject {
public:
    TTrayContextMenu(QSystemTrayIcon* icon, QMenu* menu) : QObject(icon), FMenu(menu)
    {
        // The hook cannot be taken back: it stays for the run, and touches
        // nothing but the plain point below.
        static const bool hooked = (qDBusAddSpyHook(&TTrayContextMenu::SpyCall), true);
        (void)hooked;
        connect(icon, &QSystemTrayIcon::activated, this, &TTrayContextMenu::Activated);
    }

private:
    // The point of the latest ContextMenu call, until its activation takes
    // it. GUI thread only.
    static inline std::optional<QPoint> FCallPoint;

    static void SpyCall(const QDBusMessage& call)
    {
        // A call the process makes to itself reaches the hook on the calling
        // thread; a host's call always comes on the GUI thread.
        if (QThread::currentThread() != qApp->thread()) return;
        if (call.member() != QLatin1String("ContextMenu") || call.path() != QLatin1String("/StatusNotifierItem"))
            return;
        // The interface may be left out of a call; then the name decides.
        if (!call.interface().isEmpty() && call.interface() != QLatin1String("org.kde.StatusNotifierItem")) return;
        // Qt's item takes exactly two int32s; any other call it refuses, and
        // no activation follows.
        if (call.signature() != QLatin1String("ii")) return;
        const QList<QVariant> arguments = call.arguments();
        FCallPoint = QPoint(arguments.at(0).toInt(), arguments.at(1).toInt());
    }

    void Activated(QSystemTrayIcon::ActivationReason reason)
    {
        // Activate, SecondaryActivate: nothing happens.
        if (reason != QSystemTrayIcon::Context) return;
        const std::optional<QPoint> point = std::exchange(FCallPoint, std::nullopt);
        OpenMenu(FMenu, point ? MenuPoint(*point) : QCursor::pos());
    }

    // The host's point is in the desktop's pixels (X root coordinates, or
    // the compositor's layout), Qt's in device-independent ones: on a
    // scaled screen they differ by the screen's factor, counted from the
    // screen's top-left corner, which both share. A point on no screen (a
    // host's guess, or any two numbers a caller sends) is first moved onto
    // the nearest screen, so Qt keeps the menu on that one.
    static QPoint MenuPoint(const QPoint& desktop)
    {
        QScreen* nearest = nullptr;
        QRect nearestRect;
        std::int64_t nearestDistance = 0;
        for (QScreen* screen : QGuiApplication::screens()) {
            const QRect rect(screen->geometry().topLeft(), screen->geometry().size() * screen->devicePixelRatio());
            // In 64 bits: the point may be anywhere in the int range.
            const std::int64_t dx = std::max<std::int64_t>(
                {std::int64_t(rect.left()) - desktop.x(), std::int64_t(desktop.x()) - rect.right(), 0});
            const std::int64_t dy = std::max<std::int64_t>(
                {std::int64_t(rect.top()) - desktop.y(), std::int64_t(desktop.y()) - rect.bottom(), 0});
            const std::int64_t distance = dx * dx + dy * dy;
            if (!nearest || distance < nearestDistance) {
                nearest = screen;
                nearestRect = rect;
                nearestDistance = distance;
            }
        }
        if (!nearest) return desktop;
        const QPoint onScreen(std::clamp(desktop.x(), nearestRect.left(), nearestRect.right()),
                              std::clamp(desktop.y(), nearestRect.top(), nearestRect.bottom()));
        const QPointF offset = QPointF(onScreen - nearestRect.topLeft()) / nearest->devicePixelRatio();
        return nearestRect.topLeft() + offset.toPoint();
    }

    QPointer<QMenu> FMenu;
};

#endif

}  // namespace

void TForm1::createTrayIcon()
{
    // The menu has no parent window: a window-modal About window blocks the
    // main window and its children, and the menu must stay usable then.
    PopupMenu1 = new QMenu();
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addAction(QStringLiteral("Показать"));
    N2 = PopupMenu1->addAction(QStringLiteral("Спрятать"));
    N3 = PopupMenu1->addSeparator();
    N4 = PopupMenu1->addAction(QStringLiteral("О программе"));
    N5 = PopupMenu1->addSeparator();
    N6 = PopupMenu1->addAction(QStringLiteral("Выход"));
    N1->setObjectName(QStringLiteral("N1"));
    N2->setObjectName(QStringLiteral("N2"));
    N3->setObjectName(QStringLiteral("N3"));
    N4->setObjectName(QStringLiteral("N4"));
    N5->setObjectName(QStringLiteral("N5"));
    N6->setObjectName(QStringLiteral("N6"));
    connect(N1, &QAction::triggered, this, [this] { N1Click(N1); });
    connect(N2, &QAction::triggered, this, [this] { N2Click(N2); });
    connect(N4, &QAction::triggered, this, [this] { N4Click(N4); });
    connect(N6, &QAction::triggered, this, [this] { N6Click(N6); });

    FTrayWatch = new TTrayWatch(this);
    if (FTrayWatch->TrayReady()) {
        showTrayIcon();
        return;
    }
    connect(FTrayWatch, &TTrayWatch::TrayAppeared, this, &TForm1::showTrayIcon);
    FTrayWatch->WatchForTray();
}

void TForm1::showTrayIcon()
{
    if (TrayIcon1) return;
    // No tooltip; the icon is shown whether or not a window is. It is the
    // main window's own, already read.
    TrayIcon1 = new QSystemTrayIcon(windowIcon(), this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->setContextMenu(PopupMenu1);
    if (!PopupMenu1->platformMenu()) {
        // An XEmbed tray: the menu is ours to open.
        TrayIcon1->setContextMenu(nullptr);
        new TTrayMouseWatcher(TrayIcon1, PopupMenu1);
    }
#ifdef WEATHER_TRAY_DBUS
    else {
        // A D-Bus item: a host that draws no exported menus asks for ours.
        new TTrayContextMenu(TrayIcon1, PopupMenu1);
    }
#endif
    const TQuietTrayWindowSignal quiet;
    TrayIcon1->show();
}

void TForm1::destroyTrayIcon()
{
    delete FTrayWatch;
    FTrayWatch = nullptr;
    delete TrayIcon1;  // removes the icon from the notification area
    TrayIcon1 = nullptr;
    delete PopupMenu1;
    PopupMenu1 = nullptr;
    N1 = N2 = N3 = N4 = N5 = N6 = nullptr;
}

void TForm1::N1Click(QObject*) { ShowAndRaise(); }

void TForm1::N2Click(QObject*) { hide(); }

void TForm1::N4Click(QObject*)
{
    if (!Form2) return;
    // One About window: chosen again while it is open, it comes to the front.
    if (Form2->isVisible()) {
        Form2->raise();
        Form2->activateWindow();
        return;
    }
    Form2->ShowModal(this);
}

void TForm1::N6Click(QObject*) { close(); }
