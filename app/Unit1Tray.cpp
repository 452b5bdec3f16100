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
// is how the kind is told.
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

#include "about/Unit2.h"
#include "app/TrayWatch.h"
#include "app/Unit1.h"

namespace {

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
            if (open) Popup();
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
            Popup();
    }

    void Popup()
    {
        if (!FMenu || FMenu->isVisible()) return;
        FMenu->popup(QCursor::pos());
    }

    QPointer<QMenu> FMenu;
    QPointer<QWidget> FPressed;  // the widget of the right press being delivered
    QPointer<QWidget> FPending;  // the icon window whose release opens the menu
};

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
