// Whether the desktop has a notification area for the tray icon yet, and
// word when one appears.
//
// Qt picks the kind of its Linux tray once, when the first QSystemTrayIcon
// is made: a StatusNotifierItem over D-Bus when a StatusNotifierWatcher on
// the session bus has a host registered, else an XEmbed icon. An XEmbed icon
// made before any tray docks whenever an XEmbed tray comes, but a panel that
// hosts StatusNotifierItems only never sees it. A program started before its
// panel (both come from the session's autostart) therefore makes its icon
// only once one of the two trays is there; TTrayWatch tells when.
//
// Once the D-Bus icon is made, a watcher that leaves and comes back (a
// restarted panel) needs nothing from here: Qt's icon registers again with
// the new watcher by itself.
//
// Where there is nothing to wait for, the icon is made at once: on Windows,
// on platforms without a desktop (offscreen, minimal), and without a session
// bus, where only XEmbed is possible and Qt's icon docks late by itself.
#pragma once

#include <QObject>

#include <memory>

class TTrayWatch : public QObject {
    Q_OBJECT

public:
    explicit TTrayWatch(QObject* parent = nullptr);
    ~TTrayWatch() override;

    // True when the icon can be made now: a tray is there, or none can be
    // waited for.
    bool TrayReady();

    // Starts watching the session bus and the X display, after TrayReady
    // said no (it connects to both). TrayAppeared comes once, when a
    // StatusNotifierWatcher with a host or an XEmbed tray manager is there,
    // and the watching stops.
    void WatchForTray();

signals:
    void TrayAppeared();

private:
    struct TWatching;
    // A host registered with a watcher that already had a name: the watcher
    // says so by a signal (subscribed to by name, the only way QtDBus has).
    Q_SLOT void HostRegistered();
    void CheckHost();
    void Appeared();
    void StopWatching();

    std::unique_ptr<TWatching> FWatching;
    bool FAppeared = false;
};
