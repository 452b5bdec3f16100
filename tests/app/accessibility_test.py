#!/usr/bin/python3
# accessibility_test.py PROGRAM: both windows as a screen reader sees them over
# AT-SPI, and the About window used from the keyboard alone.
#
# On a private session bus and a virtual display with a window manager
# (openbox), the accessibility bus is launched and switched on as a screen
# reader switches it on (org.a11y.Status IsEnabled), and the program is
# started with a stand-in browser: an xdg-open first on PATH that writes down
# every address it is given. The main window's tree must be exactly a frame
# named by its title holding the button, the named progress bar and a panel
# with the named weather picture. «О программе» chosen from the tray's menu
# over D-Bus opens the About window, whose tree must be a dialog holding the
# named town picture, the label and the link «г.Вельмирска» with a "jump"
# action. Then keys only: Tab gives the link the focus, Return opens the
# city's page exactly once, Space once more; the "jump" action once more; the
# window stays open throughout. Every wait is bounded.
import os
import subprocess
import sys

# The tray test's session is imported from the source tree, which a test
# leaves as it found it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tray_status_notifier_test import (Session, check, layout_entries, press,  # noqa: E402
                                      run_reporting, start_beside_panel)

from gi.repository import Gio, GLib  # noqa: E402

CITY_PAGE = "http://www.velmirsk.ru/"
MAIN_WINDOW = ("frame", "Погода", [
    ("push button", "Погода", []),
    ("progress bar", "Загрузка информера", []),
    ("panel", "", [("image", "Информер погоды", [])]),
])
ABOUT_WINDOW = ("dialog", "О программе", [
    ("image", "Вид Вельмирска", []),
    ("label", "Программа выдает погоду на данный день", []),
    ("link", "г.Вельмирска", []),
])


class AccessibleSession(Session):
    def start(self):
        super().start()
        self.spawn(["openbox", "--sm-disable"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The launcher keeps its settings in memory, not in the user's dconf.
        self.env["GSETTINGS_BACKEND"] = "memory"
        self.spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=self.env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wait_for(self.a11y_bus_up, 10, "the accessibility bus starts")
        self.bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                           GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", True))),
                           None, Gio.DBusCallFlags.NONE, 5000, None)

        bin_dir = os.path.join(self.work, "bin")
        os.mkdir(bin_dir)
        self.opened_log = os.path.join(self.work, "opened")
        with open(os.path.join(bin_dir, "xdg-open"), "w") as stub:
            stub.write(f"#!/bin/sh\nprintf '%s\\n' \"$*\" >> '{self.opened_log}'\n")
        os.chmod(os.path.join(bin_dir, "xdg-open"), 0o755)
        self.env["PATH"] = bin_dir + os.pathsep + self.env.get("PATH", "/usr/bin:/bin")

        # libatspi finds the accessibility bus through these, read once.
        os.environ.update(DBUS_SESSION_BUS_ADDRESS=self.address, DISPLAY=self.env["DISPLAY"])

    def a11y_bus_up(self):
        try:
            address, = self.call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None, "(s)")
            return bool(address)
        except GLib.Error:
            return False

    def opened(self):
        try:
            with open(self.opened_log) as log:
                return log.read().splitlines()
        except FileNotFoundError:
            return []


def shape(accessible):
    """An accessible's subtree as (role, name, children)."""
    return (accessible.getRoleName(), accessible.name,
            [shape(child) for child in accessible if child is not None])


def find_window(application, role, name):
    for child in application:
        if child is not None and child.getRoleName() == role and child.name == name:
            return child
    return None


def has_state(accessible, state):
    return accessible.getState().contains(state)


def run(session):
    watcher, _ = start_beside_panel(session)
    session.wait_for(session.main_window_visible, 20, "the main window shows")

    import pyatspi  # after the bus's address is in the environment

    def application():
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == session.app.pid:
                return app
        return None

    session.wait_for(lambda: application() and find_window(application(), "frame", "Погода"), 20,
                     "the program's main window appears over AT-SPI")
    app = application()
    check(app.name == "Погода в Вельмирске", f"application name {app.name!r}")
    main_window = shape(find_window(app, "frame", "Погода"))
    check(main_window == MAIN_WINDOW, f"main window tree {main_window}")

    choose_without_waiting(session, watcher, "О программе")
    session.wait_for(lambda: find_window(app, "dialog", "О программе"), 10, "the About window appears over AT-SPI")
    about = find_window(app, "dialog", "О программе")
    about_window = shape(about)
    check(about_window == ABOUT_WINDOW, f"About window tree {about_window}")
    link = about[2]
    actions = link.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    check("jump" in names, f"the link's actions {names}")
    check(has_state(link, pyatspi.STATE_FOCUSABLE), "the link cannot take the focus")

    session.wait_for(lambda: has_state(about, pyatspi.STATE_ACTIVE), 10, "the About window becomes active")
    press(session, "Tab")
    session.wait_for(lambda: has_state(link, pyatspi.STATE_FOCUSED), 10, "Tab gives the link the focus")
    for key, expected in (("Return", 1), ("space", 2)):
        press(session, key)
        session.wait_for(lambda: len(session.opened()) >= expected, 10, f"{key} opens the city's page")
        session.run_events(1)  # a second opening would have come by now
        check(session.opened() == [CITY_PAGE] * expected, f"after {key}: opened {session.opened()}")

    actions.doAction(names.index("jump"))
    session.wait_for(lambda: len(session.opened()) >= 3, 10, "the link's jump action opens the city's page")
    session.run_events(1)
    check(session.opened() == [CITY_PAGE] * 3, f"after the jump action: opened {session.opened()}")
    check(has_state(about, pyatspi.STATE_SHOWING), "the About window closed")


def choose_without_waiting(session, watcher, label):
    """Chooses a tray menu entry. The About window runs modally inside the
    choice's call, which is answered only when the window closes: the call
    is sent and not waited for."""
    (service, _), = watcher.items.items()
    menu, = session.call(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                         GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")), "(v)")
    layout = session.call(service, menu, "com.canonical.dbusmenu", "GetLayout",
                          GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
    item_id, = [item_id for item_id, entry, _ in layout_entries(layout) if entry == label]
    session.bus.call(service, menu, "com.canonical.dbusmenu", "Event",
                     GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("i", 0), 0)), None,
                     Gio.DBusCallFlags.NONE, -1, None, None, None)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: accessibility_test.py PROGRAM")
    run_reporting(AccessibleSession(os.path.abspath(sys.argv[1])), run)


if __name__ == "__main__":
    main()
