#!/usr/bin/python3
# window_place_test.py [--shots DIR] WM PROGRAM: where the windows appear
# under a real window manager (WM: openbox, mutter or kwin).
#
# One virtual screen of 1280 x 480 holds two logical monitors of 640 x 480
# (RandR monitors, as `xrandr --setmonitor` makes them), the primary one on
# the left, then on the right. For each: the window manager runs on the
# display with a private session bus whose StatusNotifierWatcher is this
# script, and the program starts there. Its main window's frame (the client
# area grown by _NET_FRAME_EXTENTS) must lie centred on the primary monitor;
# three «Спрятать» → «Показать» cycles over the tray's D-Bus menu must bring
# the client area back to the same position; «О программе» must open the
# About window with its frame centred on the primary monitor, and closing it
# (WM_DELETE_WINDOW, as a close box sends it) and opening it again must bring
# it back where it was. With --shots the screen is saved there after each
# part.
import ctypes
import os
import subprocess
import sys
import time

# The tray test's session is imported from the source tree, which a test
# leaves as it found it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tray_status_notifier_test as tray  # noqa: E402
from tray_status_notifier_test import Failure, check  # noqa: E402

MONITOR = (640, 480)
WINDOW_MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    "mutter": ["mutter", "--x11", "--replace", "--sm-disable"],
    "kwin": ["kwin_x11", "--replace"],
}


class PlaceSession(tray.Session):
    """The tray test's session on a screen of two monitors, with a window
    manager."""

    def __init__(self, program, wm, primary, shots):
        super().__init__(program)
        self.wm = wm
        self.primary = primary  # 0: the left monitor, 1: the right one
        self.shots = shots

    def start(self):
        # The display does not reset when its last client leaves, so the
        # monitors, which are its state, last from one xrandr call to the
        # next.
        _, display = tray.virtual_display.start(size=f"{2 * MONITOR[0]}x{MONITOR[1]}", spawn=self.spawn)
        bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
                          f"--address=unix:path={self.work}/bus"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.address = tray.read_line(bus.stdout, 10, "bus address from dbus-daemon")
        runtime = os.path.join(self.work, "runtime")
        os.mkdir(runtime, 0o700)
        self.env = {key: value for key, value in os.environ.items()
                    if key not in ("XDG_CURRENT_DESKTOP", "QT_QPA_PLATFORMTHEME", "WAYLAND_DISPLAY",
                                   "XDG_SESSION_TYPE")}
        self.env.update(DBUS_SESSION_BUS_ADDRESS=self.address, DISPLAY=display, QT_QPA_PLATFORM="xcb",
                        XDG_RUNTIME_DIR=runtime, HOME=self.work, GSETTINGS_BACKEND="memory")
        self.bus = tray.connect(self.address)

        # The screen's one output belongs to the primary monitor, the other
        # has none: mutter knows monitors by their outputs only, and would
        # take a window on a monitor without one for a window off the
        # screen. Qt and openbox see both.
        for index, name in enumerate(("left", "right")):
            primary = index == self.primary
            self.x(["xrandr", "--setmonitor", ("*" if primary else "") + name,
                    f"{MONITOR[0]}/169x{MONITOR[1]}/127+{index * MONITOR[0]}+0", "screen" if primary else "none"])
        listed = self.x(["xrandr", "--listmonitors"])
        check(listed.startswith("Monitors: 2"), f"the monitors are not set:\n{listed}")

        self.wm_log = open(os.path.join(self.work, "wm.log"), "wb")
        self.spawn(WINDOW_MANAGERS[self.wm], env=self.env, cwd=self.work, stdout=self.wm_log,
                   stderr=subprocess.STDOUT)
        self.wait_for(lambda: "_NET_FRAME_EXTENTS" in self.x(["xprop", "-root", "_NET_SUPPORTED"]), 30,
                      f"{self.wm} manages the display")

    def x(self, command):
        done = subprocess.run(command, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=10)
        return done.stdout.decode()

    def window(self, name):
        found = self.x(["xdotool", "search", "--onlyvisible", "--name", f"^{name}$"]).split()
        return found[0] if found else None

    def client_position(self, window):
        """The client area's top-left on the screen."""
        lines = self.x(["xwininfo", "-id", window]).splitlines()
        values = [line.split(":")[1].strip() for line in lines if "Absolute upper-left" in line]
        return tuple(int(value) for value in values) if len(values) == 2 else None

    def frame(self, window):
        """The frame as (x, y, width, height), once the manager has framed
        the window."""
        extents = self.x(["xprop", "-id", window, "_NET_FRAME_EXTENTS"])
        if "=" not in extents:
            return None
        left, right, top, bottom = (int(value) for value in extents.split("=")[1].split(","))
        lines = self.x(["xwininfo", "-id", window]).splitlines()
        fields = {line.split(":")[0].strip(): line.split(":")[1].strip() for line in lines if ":" in line}
        client = self.client_position(window)
        if not client or "Width" not in fields:
            return None
        return (client[0] - left, client[1] - top, int(fields["Width"]) + left + right,
                int(fields["Height"]) + top + bottom)

    def close_window(self, window):
        """Sends the window WM_DELETE_WINDOW, as a window manager does when
        its close box is clicked (libX11 through ctypes: no tool here sends
        a client message)."""
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 16)]

        display = x11.XOpenDisplay(self.env["DISPLAY"].encode())
        check(display, "cannot open the display")
        try:
            message = ClientMessage(type=33, window=int(window), format=32,  # ClientMessage
                                    message_type=x11.XInternAtom(display, b"WM_PROTOCOLS", 0))
            message.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
            message.data[1] = 0  # CurrentTime
            x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(message))
        finally:
            x11.XCloseDisplay(display)

    def shoot(self, name):
        if self.shots:
            time.sleep(1)  # past the manager's animation of the mapping
            self.x(["import", "-window", "root", os.path.join(self.shots, f"{self.wm}-{name}.png")])


def centred_on_primary(session, window):
    """Whether the window's frame is centred on the primary monitor (to a
    pixel: odd remainders round either way)."""
    frame = session.frame(window)
    if not frame:
        return False
    x, y, width, height = frame
    left = session.primary * MONITOR[0]
    return (abs(x - (left + (MONITOR[0] - width) / 2)) <= 1 and abs(y - (MONITOR[1] - height) / 2) <= 1)


def wait_centred(session, name, what):
    session.wait_for(lambda: session.window(name), 20, f"{what} shows")
    window = session.window(name)
    try:
        session.wait_for(lambda: centred_on_primary(session, window), 5, f"{what}'s frame centred on the primary")
    except Failure as failure:
        raise Failure(f"{failure}: frame {session.frame(window)}") from None
    return window


def wait_at(session, name, position, what):
    session.wait_for(lambda: session.window(name), 10, f"{what} shows")
    window = session.window(name)
    try:
        session.wait_for(lambda: session.client_position(window) == position, 3, what)
    except Failure as failure:
        raise Failure(f"{failure}: client at {session.client_position(window)}, not {position}") from None


def run(session):
    watcher, click = tray.start_beside_panel(session)
    side = "right" if session.primary else "left"

    main = wait_centred(session, "Погода", "the main window")
    session.shoot(f"primary-{side}-main")
    position = session.client_position(main)
    for cycle in range(3):
        tray.hide_and_show(session, click)
        wait_at(session, "Погода", position, f"the main window after hide and show {cycle + 1}")

    click("О программе")
    about = wait_centred(session, "О программе", "the About window")
    session.shoot(f"primary-{side}-about")
    about_position = session.client_position(about)
    session.close_window(about)
    session.wait_for(lambda: not session.window("О программе"), 10, "the About window closes")
    click("О программе")
    wait_at(session, "О программе", about_position, "the About window opened again")
    tray.quit_program(session, watcher, click)


def main():
    arguments = sys.argv[1:]
    shots = None
    if arguments[:1] == ["--shots"] and len(arguments) > 1:
        shots = os.path.abspath(arguments[1])
        arguments = arguments[2:]
    if len(arguments) != 2 or arguments[0] not in WINDOW_MANAGERS:
        sys.exit(f"usage: window_place_test.py [--shots DIR] {{{','.join(WINDOW_MANAGERS)}}} PROGRAM")
    wm, program = arguments
    for primary in (0, 1):
        tray.run_reporting(PlaceSession(os.path.abspath(program), wm, primary, shots), run,
                           f" ({wm}, primary {'right' if primary else 'left'})",
                           (("program", "program.log"), ("window manager", "wm.log")))
    print("ok")


if __name__ == "__main__":
    main()
