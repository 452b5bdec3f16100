#include "app/TrayWatch.h"

#include <QGuiApplication>
#include <QTimer>

#ifdef WEATHER_TRAY_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#endif

#ifdef WEATHER_TRAY_XCB
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#endif

namespace {

enum class TDesktop { None, X11, Wayland };

// The platforms whose tray is a desktop's; elsewhere there is nothing to
// wait for.
TDesktop DesktopPlatform()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb")) return TDesktop::X11;
    if (platform.startsWith(QLatin1String("wayland"))) return TDesktop::Wayland;
    return TDesktop::None;
}

#ifdef WEATHER_TRAY_DBUS

const char* const WatcherService = "org.kde.StatusNotifierWatcher";
const char* const WatcherPath = "/StatusNotifierWatcher";

// Bounds the start's one blocking question to the watcher, so that a watcher
// that hangs cannot hold the window back for D-Bus's default 25 s.
const int StartCallTimeoutMs = 2000;

QDBusMessage HostPropertyCall()
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(WatcherService),
                                                       QString::fromLatin1(WatcherPath),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call.setArguments({QString::fromLatin1(WatcherService), QStringLiteral("IsStatusNotifierHostRegistered")});
    return call;
}

// The answer to HostPropertyCall: anything but a true boolean (an error, a
// watcher without the property, a value of another type) is no host.
bool HostRegisteredIn(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return false;
    const QVariant value = reply.arguments().front().value<QDBusVariant>().variant();
    return value.metaType() == QMetaType::fromType<bool>() && value.toBool();
}

// What Qt itself asks before it makes a D-Bus tray icon.
bool StatusNotifierHostPresent(QDBusConnection& bus)
{
    QDBusConnectionInterface* names = bus.interface();
    if (!names || !names->isServiceRegistered(QString::fromLatin1(WatcherService)).value()) return false;
    return HostRegisteredIn(bus.call(HostPropertyCall(), QDBus::Block, StartCallTimeoutMs));
}

#endif

#ifdef WEATHER_TRAY_XCB

// An XEmbed tray manager owns the selection _NET_SYSTEM_TRAY_S<screen>. Qt
// docks on its primary screen; any screen's tray counts here, because an
// icon made while a tray is anywhere waits for its own screen's by itself.
bool XEmbedTrayPresent(xcb_connection_t* connection)
{
    const int screens = xcb_setup_roots_length(xcb_get_setup(connection));
    for (int screen = 0; screen < screens; ++screen) {
        const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
        // only_if_exists: asking must not create the atom on the server.
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.data()), nullptr);
        if (!atom) continue;
        const xcb_atom_t selection = atom->atom;
        std::free(atom);
        if (selection == XCB_ATOM_NONE) continue;  // no tray has ever run on this display
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, selection), nullptr);
        const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
        std::free(owner);
        if (owned) return true;
    }
    return false;
}

xcb_connection_t* XConnection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// How often the X display is asked for a tray manager while there is none.
//
// Polling, not the manager's MANAGER announcement: that client message goes
// to the root window for clients that select StructureNotify there, and the
// root window's event mask on Qt's connection is Qt's (setting ours would
// replace it). A poll also cannot miss a manager that came between the first
// look and the start of the watching. One selection-owner round trip a
// second, only while there is no tray at all, costs nothing measurable.
const int XEmbedPollMs = 1000;

#endif

}  // namespace

struct TTrayWatch::TWatching {
#ifdef WEATHER_TRAY_DBUS
    // Not connected until TrayReady finds a desktop platform.
    QDBusConnection Bus{QString()};
    std::unique_ptr<QDBusServiceWatcher> Names;
    bool Subscribed = false;
    bool Asking = false;    // a host property call is on its way
    bool AskAgain = false;  // and the watcher changed since it was sent
#endif
#ifdef WEATHER_TRAY_XCB
    xcb_connection_t* X = nullptr;
    QTimer Poll;
#endif
};

TTrayWatch::TTrayWatch(QObject* parent) : QObject(parent), FWatching(std::make_unique<TWatching>()) {}

TTrayWatch::~TTrayWatch() { StopWatching(); }

void TTrayWatch::StopWatching()
{
#ifdef WEATHER_TRAY_XCB
    FWatching->Poll.stop();
#endif
#ifdef WEATHER_TRAY_DBUS
    FWatching->Names.reset();
    if (FWatching->Subscribed)
        FWatching->Bus.disconnect(QString::fromLatin1(WatcherService), QString::fromLatin1(WatcherPath),
                                  QString::fromLatin1(WatcherService), QStringLiteral("StatusNotifierHostRegistered"),
                                  this, SLOT(HostRegistered()));
    FWatching->Subscribed = false;
#endif
}

bool TTrayWatch::TrayReady()
{
    const TDesktop desktop = DesktopPlatform();
    if (desktop == TDesktop::None) return true;
#ifdef WEATHER_TRAY_DBUS
    FWatching->Bus = QDBusConnection::sessionBus();
    if (!FWatching->Bus.isConnected()) return true;
    if (StatusNotifierHostPresent(FWatching->Bus)) return true;
    if (desktop == TDesktop::Wayland) return false;  // a D-Bus tray is the only kind there
#ifdef WEATHER_TRAY_XCB
    FWatching->X = XConnection();
    return !FWatching->X || XEmbedTrayPresent(FWatching->X);
#else
    return true;  // no X watch here: Qt's XEmbed icon is the one that waits
#endif
#else
    return true;
#endif
}

void TTrayWatch::WatchForTray()
{
#ifdef WEATHER_TRAY_DBUS
    QDBusConnection& bus = FWatching->Bus;
    // A panel's watcher takes the name, then its host registers: each step
    // sends for the host property again.
    FWatching->Names = std::make_unique<QDBusServiceWatcher>(
        QString::fromLatin1(WatcherService), bus, QDBusServiceWatcher::WatchForRegistration);
    connect(FWatching->Names.get(), &QDBusServiceWatcher::serviceRegistered, this, &TTrayWatch::CheckHost);
    FWatching->Subscribed =
        bus.connect(QString::fromLatin1(WatcherService), QString::fromLatin1(WatcherPath),
                    QString::fromLatin1(WatcherService), QStringLiteral("StatusNotifierHostRegistered"), this,
                    SLOT(HostRegistered()));
    // A watcher that came between TrayReady and the subscriptions above.
    CheckHost();
#endif
#ifdef WEATHER_TRAY_XCB
    if (FWatching->X) {
        connect(&FWatching->Poll, &QTimer::timeout, this, [this] {
            if (XEmbedTrayPresent(FWatching->X)) Appeared();
        });
        FWatching->Poll.start(XEmbedPollMs);
    }
#endif
}

void TTrayWatch::HostRegistered() { CheckHost(); }

void TTrayWatch::CheckHost()
{
#ifdef WEATHER_TRAY_DBUS
    if (FAppeared) return;
    // One question at a time, however often the bus says something changed:
    // a change during a question asks once more when it is answered.
    if (FWatching->Asking) {
        FWatching->AskAgain = true;
        return;
    }
    FWatching->Asking = true;
    // Asynchronous, so that a watcher slow to answer never stalls the window.
    auto* pending = new QDBusPendingCallWatcher(FWatching->Bus.asyncCall(HostPropertyCall()), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        FWatching->Asking = false;
        if (HostRegisteredIn(call->reply())) {
            Appeared();
        } else if (FWatching->AskAgain) {
            FWatching->AskAgain = false;
            CheckHost();
        }
    });
#endif
}

void TTrayWatch::Appeared()
{
    if (FAppeared) return;
    FAppeared = true;
    StopWatching();
    emit TrayAppeared();
}
