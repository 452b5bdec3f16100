#!/usr/bin/python3
# tray_status_notifier_test.py [--late | --late-xembed | --stuck-watcher | --context-menu] PROGRAM:
# the tray over the
# StatusNotifierItem D-Bus protocol, as KDE Plasma, GNOME's AppIndicator
# extension and the Wayland panels see it.
#
# On a private session bus and a virtual display this script is the
# StatusNotifierWatcher (with a host registered), starts the program, and
# checks that its item registers under the program's own bus name with the
# title and an exported menu; that the dbusmenu layout is the six entries in
# order with both separators; and that "clicked" on «Спрятать» hides the main
# window, on «Показать» shows it, and on «Выход» ends the program, whose item
# then leaves the watcher. Every wait is bounded.
#
# With --late the program comes first, as at a login where autostart beats
# the panel: its window shows while there is no tray at all, the watcher
# starts 3 s later and the item must register then, with a working menu; the
# watcher is then stopped and started again (a panel restarted) and the item
# must register with the new one. The first watcher has its host only a
# second after it took its name, as a panel's often does: an icon made on the
# name alone would be an XEmbed one, which never registers.
#
# With --late-xembed the tray that comes 3 s after the program is an XEmbed
# one (trayer), with no watcher on the bus: the icon must dock in it, and in
# the next tray when that one ends and another starts.
#
# With --stuck-watcher a watcher holds its name but answers nothing when the
# program starts: the window must show all the same, and the item register
# with the working watcher that replaces it.
#
# With --context-menu the script is a host that draws no exported menus, as
# swaybar: it calls the item's own methods. Activate, SecondaryActivate and
# Scroll must open nothing; ContextMenu(x, y) must open the program's menu
# with its top-left corner at (x, y), whole on the screen for a point near
# its edge or on no screen at all, and at the same place on the screen when
# Qt scales the program's pixels (QT_SCALE_FACTOR=2); «О программе» chosen
# there shows the About window, and «Выход» chosen while that is open ends
# the program.
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

import gi

# The helper is imported from the source tree, which a test leaves as it found it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import virtual_display  # noqa: E402

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""
TITLE = "Погода в Вельмирске"
MENU = ["Показать", "Спрятать", None, "О программе", None, "Выход"]  # None: a separator


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def read_line(stream, seconds, what):
    """One line from a child's pipe, waiting at most `seconds`."""
    ready, _, _ = select.select([stream], [], [], seconds)
    check(ready, f"no {what} within {seconds} s")
    return stream.readline().decode().strip()


class Watcher:
    """A minimal StatusNotifierWatcher: keeps the items that registered,
    with the bus name each came from, and drops an item when its name leaves
    the bus."""

    def __init__(self, address, host=True, stuck=False):
        # A connection of its own, so that closing it takes the watcher off
        # the bus as a panel's exit does. A stuck watcher's calls go to a
        # context that is never run: it holds the name and answers nothing.
        context = GLib.MainContext.new() if stuck else GLib.MainContext.default()
        context.push_thread_default()
        self.bus = bus = connect(address)
        self.host = host
        self.items = {}  # service -> unique name of the connection that registered it
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        bus.register_object("/StatusNotifierWatcher", info, self.on_call, self.on_property, None)
        bus.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                             "/org/freedesktop/DBus", None, Gio.DBusSignalFlags.NONE, self.on_owner, None)
        context.pop_thread_default()
        reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                              "RequestName", GLib.Variant("(su)", (WATCHER, 4)), None,
                              Gio.DBusCallFlags.NONE, 5000, None)
        check(reply.unpack()[0] == 1, f"could not own {WATCHER}")

    def close(self):
        self.bus.close_sync(None)

    def register_host(self):
        """A panel's host registers after its watcher took the name."""
        self.host = True
        self.bus.emit_signal(None, "/StatusNotifierWatcher", WATCHER, "StatusNotifierHostRegistered", None)

    def on_call(self, bus, sender, path, interface, method, args, invocation):
        if method == "RegisterStatusNotifierItem":
            service = args.unpack()[0]
            # An item may give an object path instead; then it is the sender's.
            if service.startswith("/"):
                service = sender
            self.items[service] = sender
            bus.emit_signal(None, path, interface, "StatusNotifierItemRegistered", GLib.Variant("(s)", (service,)))
        invocation.return_value(None)

    def on_property(self, bus, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", list(self.items))
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", self.host)
        return GLib.Variant("i", 0)

    def on_owner(self, bus, sender, path, interface, signal, args, data):
        name, _, new_owner = args.unpack()
        if not new_owner:
            for service, owner in list(self.items.items()):
                if name in (service, owner):
                    del self.items[service]


def connect(address):
    return Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)


class Session:
    def __init__(self, program):
        self.program = program
        self.work = tempfile.mkdtemp(prefix="tray_status_notifier_")
        self.children = []
        self.app = None

    def start(self):
        bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
                          f"--address=unix:path={self.work}/bus"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        address = read_line(bus.stdout, 10, "bus address from dbus-daemon")
        _, display = virtual_display.start(spawn=self.spawn)
        runtime = os.path.join(self.work, "runtime")
        os.mkdir(runtime, 0o700)
        self.env = {key: value for key, value in os.environ.items()
                    if key not in ("XDG_CURRENT_DESKTOP", "QT_QPA_PLATFORMTHEME", "WAYLAND_DISPLAY")}
        self.env.update(DBUS_SESSION_BUS_ADDRESS=address, DISPLAY=display, QT_QPA_PLATFORM="xcb",
                        XDG_RUNTIME_DIR=runtime)
        self.address = address
        self.bus = connect(address)

    def spawn(self, command, **options):
        child = subprocess.Popen(command, **options)
        self.children.append(child)
        return child

    def start_program(self, **environment):
        self.log = open(os.path.join(self.work, "program.log"), "ab")
        self.app = self.spawn([self.program], cwd=self.work, env=dict(self.env, **environment), stdout=self.log,
                              stderr=subprocess.STDOUT)

    def wait_for(self, condition, seconds, what):
        """Runs the bus's events until `condition` holds, for at most `seconds`."""
        context = GLib.MainContext.default()
        deadline = time.monotonic() + seconds
        while not condition():
            check(time.monotonic() < deadline, f"{what}: not within {seconds} s")
            while context.pending():
                context.iteration(False)
            time.sleep(0.02)

    def run_events(self, seconds):
        """Runs the bus's events for `seconds`."""
        deadline = time.monotonic() + seconds
        self.wait_for(lambda: time.monotonic() >= deadline, seconds + 1, "running the events")

    def call(self, service, path, interface, method, args, reply_type):
        reply = self.bus.call_sync(service, path, interface, method, args, GLib.VariantType(reply_type),
                                   Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack()

    def main_window_visible(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Погода$"], env=self.env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=10)
        return found.stdout.split()

    def stop(self):
        for child in reversed(self.children):
            if child.poll() is None:
                child.terminate()
                try:
                    child.wait(5)
                except subprocess.TimeoutExpired:
                    child.kill()
                    child.wait()
        shutil.rmtree(self.work, ignore_errors=True)

    def program_output(self, name="program.log"):
        """The program's output, or another child's logged in the work
        folder under `name`."""
        try:
            with open(os.path.join(self.work, name), "rb") as log:
                return log.read().decode(errors="replace")
        except OSError:
            return ""


def layout_entries(layout):
    """The top level of a dbusmenu layout as (id, label or None for a
    separator, properties)."""
    _, (_, _, children) = layout
    entries = []
    for child in children:
        item_id, properties, _ = child
        separator = properties.get("type") == "separator"
        entries.append((item_id, None if separator else properties.get("label"), properties))
    return entries


def registered_item(session, watcher, seconds):
    """Waits for the program's item to register with `watcher` and checks
    it: its bus name is the program's, its properties and its menu's layout
    are right. Returns a function that clicks a menu entry by its label."""
    session.wait_for(lambda: watcher.items, seconds, "the item registers with the watcher")
    (service, owner), = watcher.items.items()
    session.item = service

    # The item is the program's: the name it registered belongs to the
    # connection that registered it, which is the program's process.
    name_owner, = session.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "GetNameOwner", GLib.Variant("(s)", (service,)), "(s)")
    check(name_owner == owner, f"{service} is owned by {name_owner}, registered by {owner}")
    pid, = session.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                        "GetConnectionUnixProcessID", GLib.Variant("(s)", (service,)), "(u)")
    check(pid == session.app.pid, f"{service} belongs to process {pid}, not the program's {session.app.pid}")

    item, = session.call(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
                         GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)), "(a{sv})")
    check(item.get("Title") == TITLE, f"item title {item.get('Title')!r}")
    check(item.get("Status") == "Active", f"item status {item.get('Status')!r}")
    menu_path = item.get("Menu")
    check(menu_path and menu_path != "/NO_DBUSMENU", f"item menu {menu_path!r}: not exported")
    check(not item.get("ToolTip") or not item["ToolTip"][2], f"tooltip {item.get('ToolTip')!r}")
    # Else a host would open the menu on a left click, which does nothing.
    check(item.get("ItemIsMenu") is False, f"ItemIsMenu {item.get('ItemIsMenu')!r}")

    layout = session.call(service, menu_path, "com.canonical.dbusmenu", "GetLayout",
                          GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
    entries = layout_entries(layout)
    labels = [label for _, label, _ in entries]
    check(labels == MENU, f"menu entries {labels}")
    for _, label, properties in entries:
        check(properties.get("visible", True) and properties.get("enabled", True), f"{label} hidden or disabled")
        check("toggle-type" not in properties and "shortcut" not in properties, f"{label}: {properties}")
    ids = {label: item_id for item_id, label, _ in entries if label}

    def click(label):
        session.call(service, menu_path, "com.canonical.dbusmenu", "Event",
                     GLib.Variant("(isvu)", (ids[label], "clicked", GLib.Variant("i", 0), 0)), "()")
    return click


def hide_and_show(session, click):
    click("Спрятать")
    session.wait_for(lambda: not session.main_window_visible(), 10, "«Спрятать» hides the main window")
    click("Показать")
    session.wait_for(session.main_window_visible, 10, "«Показать» shows the main window")


def quit_program(session, watcher, click):
    click("Выход")
    session.wait_for(lambda: session.app.poll() is not None, 10, "«Выход» ends the program")
    check(session.app.returncode == 0, f"the program ended with {session.app.returncode}")
    session.wait_for(lambda: not watcher.items, 10, "the item leaves the watcher")


def start_beside_panel(session):
    """Starts the session, a panel's watcher and the program, and waits for
    its item (registered_item); returns the watcher and the menu's click
    function."""
    session.start()
    watcher = Watcher(session.address)
    session.start_program()
    return watcher, registered_item(session, watcher, 20)


def run(session):
    watcher, click = start_beside_panel(session)

    session.wait_for(session.main_window_visible, 20, "the main window shows")
    window = session.main_window_visible()[0]
    wm_class = subprocess.run(["xprop", "-id", window, "WM_CLASS"], env=session.env, stdout=subprocess.PIPE,
                              timeout=10).stdout.decode().strip()
    check(wm_class == 'WM_CLASS(STRING) = "velmirsk-weather", "velmirsk-weather"', wm_class)

    hide_and_show(session, click)
    quit_program(session, watcher, click)


def start_before_the_panel(session):
    """The program started as at login, with no tray yet: usable from its
    window meanwhile. Returns 3 s after the start, when the panel comes."""
    session.start()
    session.start_program()
    started = time.monotonic()
    session.wait_for(session.main_window_visible, 20, "the main window shows without a tray")
    time.sleep(max(0.0, started + 3 - time.monotonic()))


def run_late(session):
    start_before_the_panel(session)

    watcher = Watcher(session.address, host=False)
    session.run_events(1)
    check(not watcher.items, "an item registered before the watcher had a host")
    watcher.register_host()
    click = registered_item(session, watcher, 5)
    hide_and_show(session, click)

    # The panel restarts: its watcher leaves the bus, and a new one comes.
    watcher.close()
    time.sleep(1)
    watcher = Watcher(session.address)
    click = registered_item(session, watcher, 5)
    quit_program(session, watcher, click)


def run_stuck_watcher(session):
    session.start()
    stuck = Watcher(session.address, stuck=True)
    session.start_program()
    # Waiting on D-Bus's default 25 s for the watcher would hold the window.
    session.wait_for(session.main_window_visible, 8, "the main window shows while the watcher does not answer")
    stuck.close()
    watcher = Watcher(session.address)
    click = registered_item(session, watcher, 5)
    quit_program(session, watcher, click)


def docked_icons(session):
    """The program's windows that a tray has taken in: with no window manager
    every other one is a child of the root window."""
    found = subprocess.run(["xdotool", "search", "--classname", "^velmirsk-weather$"], env=session.env,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=10)
    docked = []
    for window in found.stdout.split():
        tree = subprocess.run(["xwininfo", "-tree", "-id", window], env=session.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=10).stdout.decode()
        ids = {line.split(":")[0].strip(): line.split(":")[1].split()[0]
               for line in tree.splitlines() if line.strip().startswith(("Root window id", "Parent window id"))}
        if ids.get("Parent window id") not in (None, ids.get("Root window id")):
            docked.append(window)
    return docked


def run_late_xembed(session):
    start_before_the_panel(session)
    check(not docked_icons(session), "an icon docked with no tray there")

    def start_tray():
        return session.spawn(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                              "--width", "64", "--heighttype", "pixel", "--height", "24"], env=session.env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    tray = start_tray()
    session.wait_for(lambda: docked_icons(session), 10, "the icon docks in the tray")

    # The panel restarts.
    tray.terminate()
    tray.wait(5)
    session.wait_for(lambda: not docked_icons(session), 10, "the icon leaves the tray that ended")
    start_tray()
    session.wait_for(lambda: docked_icons(session), 10, "the icon docks in the new tray")


def popup_menus(session):
    """The program's popup menus on the screen, each as (x, y, width, height):
    its windows that bypass the window manager."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", "^velmirsk-weather$"],
                           env=session.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=10)
    menus = []
    for window in found.stdout.split():
        info = subprocess.run(["xwininfo", "-id", window], env=session.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=10).stdout.decode()
        fields = dict(line.strip().split(": ", 1) for line in info.splitlines() if ": " in line)
        if fields.get("Override Redirect State", "").strip() != "yes":
            continue
        menus.append(tuple(int(fields[name]) for name in
                           ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")))
    return menus


def call_item(session, method, signature, *args):
    session.call(session.item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", method,
                 GLib.Variant(signature, args), "()")


def press(session, *keys):
    """Keys as the user types them; an open menu has the keyboard."""
    subprocess.run(["xdotool", "key", "--delay", "100", *keys], env=session.env, check=True, timeout=10)


def open_context_menu(session, x, y):
    """A right click in the host: returns the geometry of the menu that opens."""
    call_item(session, "ContextMenu", "(ii)", x, y)
    session.wait_for(lambda: popup_menus(session), 10, f"ContextMenu({x}, {y}) opens the menu")
    menu, = popup_menus(session)
    return menu


def run_context_menu(session):
    watcher, _ = start_beside_panel(session)
    session.wait_for(session.main_window_visible, 20, "the main window shows")

    # Left and middle clicks and the wheel: nothing opens.
    call_item(session, "Activate", "(ii)", 200, 150)
    call_item(session, "SecondaryActivate", "(ii)", 200, 150)
    call_item(session, "Scroll", "(is)", 1, "vertical")
    session.run_events(1)
    check(not popup_menus(session), f"a menu opened without ContextMenu: {popup_menus(session)}")

    # Near the screen's far corner, off it, at the ends of the int range:
    # the menu stays whole on the screen.
    screen_width, screen_height = map(int, subprocess.run(
        ["xdotool", "getdisplaygeometry"], env=session.env, stdout=subprocess.PIPE, check=True,
        timeout=10).stdout.split())
    for x, y in ((screen_width - 10, screen_height - 10), (-5000, 200), (2**31 - 1, -2**31)):
        left, top, width, height = open_context_menu(session, x, y)
        check(left >= 0 and top >= 0 and left + width <= screen_width and top + height <= screen_height,
              f"ContextMenu({x}, {y}): the menu at {left},{top} {width}x{height} leaves the "
              f"{screen_width}x{screen_height} screen")
        press(session, "Escape")
        session.wait_for(lambda: not popup_menus(session), 10, "Escape closes the menu")

    menu = open_context_menu(session, 200, 150)
    check(menu[:2] == (200, 150), f"ContextMenu(200, 150): the menu's corner at {menu[:2]}")
    press(session, "Down", "Down", "Down", "Return")  # «О программе»

    def about_shown():
        return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^О программе$"], env=session.env,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=10).stdout.split()
    session.wait_for(about_shown, 10, "«О программе» shows the About window")

    # The menu stays usable while the About window is open.
    open_context_menu(session, 200, 150)
    press(session, "Up", "Return")  # «Выход», the last entry
    session.wait_for(lambda: session.app.poll() is not None, 10, "«Выход» ends the program, About window open")
    check(session.app.returncode == 0, f"the program ended with {session.app.returncode}")
    session.wait_for(lambda: not watcher.items, 10, "the item leaves the watcher")

    # With Qt's pixels twice the screen's, the host's point is still a
    # point on the screen.
    session.start_program(QT_SCALE_FACTOR="2")
    registered_item(session, watcher, 20)
    menu = open_context_menu(session, 100, 100)
    check(menu[:2] == (100, 100), f"scaled by 2, ContextMenu(100, 100): the menu's corner at {menu[:2]}")
    press(session, "Up", "Return")
    session.wait_for(lambda: session.app.poll() is not None, 10, "«Выход» ends the scaled program")


def main():
    scenarios = {"--late": run_late, "--late-xembed": run_late_xembed, "--stuck-watcher": run_stuck_watcher,
                 "--context-menu": run_context_menu}
    arguments = sys.argv[1:]
    scenario = scenarios.get(arguments[0], run) if arguments else run
    if scenario is not run:
        arguments = arguments[1:]
    if len(arguments) != 1:
        sys.exit("usage: tray_status_notifier_test.py [--late | --late-xembed | --stuck-watcher | --context-menu] PROGRAM")
    run_reporting(Session(os.path.abspath(arguments[0])), scenario)
    print("ok")


def run_reporting(session, scenario, label="", logs=(("program", "program.log"),)):
    """Runs `scenario` on `session` and stops the session; on a failure
    prints it with the children's logs (what, name in the work folder) and
    ends the test."""
    try:
        scenario(session)
    except Failure as failure:
        print(f"FAILED{label}: {failure}", file=sys.stderr)
        for what, name in logs:
            output = session.program_output(name)
            if output:
                print(f"{what} output:\n{output}", file=sys.stderr)
        sys.exit(1)
    finally:
        session.stop()


if __name__ == "__main__":
    main()
