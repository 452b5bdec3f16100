#!/usr/bin/env python3
"""The Windows program end to end under wine.

    demo_test.py WEATHER-DEMO.EXE WINE-RUN [SCREENSHOT.png]

weather-demo.exe is copied into a folder named "Погода в Вельмирске" and
started there, as a user would start it from an unpacked zip, on wine's
virtual desktop on $DISPLAY or, with none, on an Xvfb display of its own. It fetches from a loopback
HTTP server here that serves a picture of one plain colour; the button is
clicked (or pressed from the keyboard). Then gis.png must be in that folder and the
picture on the screen, and closing the window (Alt+F4) must end the program
and delete the file. With SCREENSHOT given, the desktop with the fetched
picture is saved there.
"""

import http.server
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

SIDE = 150
COLOUR = (23, 181, 92)
FOLDER = "Погода в Вельмирске"
PATH = "/velmirsk/4.png"


def png(width, height, rgb):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    row = b"\0" + bytes(rgb) * width
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))


PICTURE = png(SIDE, SIDE, COLOUR)


class Informer(http.server.BaseHTTPRequestHandler):
    requests = 0

    def do_GET(self):
        Informer.requests += 1
        if self.path != PATH:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "image/png")
        self.send_header("Content-Length", str(len(PICTURE)))
        self.end_headers()
        self.wfile.write(PICTURE)

    def log_message(self, *args):
        pass


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.2)
    return condition()


def screen(display):
    """The root window as (width, height, RGB bytes)."""
    out = subprocess.run(["import", "-display", display, "-window", "root", "-depth", "8", "ppm:-"],
                         check=True, capture_output=True).stdout
    # P6 header: magic, width, height, maxval, each followed by whitespace.
    fields = out.split(maxsplit=4)
    return int(fields[1]), int(fields[2]), fields[4]


def pixel(width, data, x, y):
    at = 3 * (y * width + x)
    return data[at:at + 3]


def button_centre(display):
    """Where the main window's button is, once the window is up.

    The window is centred on the screen, so the screen's middle column
    crosses it and its button; the window's lowest row that differs from
    the desktop is its frame, and the button's middle is 21 pixels above
    the client area's bottom (the frame's width is a guess of 4).
    """
    width, height, data = screen(display)
    background = pixel(width, data, 2, 2)
    x = width // 2
    if pixel(width, data, x, height // 2) == background:
        return None
    for y in range(height - 40, height // 2, -1):
        if pixel(width, data, x, y) != background:
            return x, y - 4 - 21
    return None


def colour_pixels(display):
    _, _, data = screen(display)
    target = bytes(COLOUR)
    return sum(1 for i in range(0, len(data) - 2, 3) if data[i:i + 3] == target)


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    demo, wine_run = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    screenshot = os.path.abspath(sys.argv[3]) if len(sys.argv) == 4 else None

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Informer)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    port = server.server_address[1]

    scratch = tempfile.mkdtemp(prefix="weather-demo-")
    folder = os.path.join(scratch, FOLDER)
    os.mkdir(folder)
    shutil.copy(demo, folder)
    picture = os.path.join(folder, "gis.png")

    started = []
    try:
        # Every wine program of a wine server shares the one virtual desktop,
        # made on the display of the first to need it: make test-windows
        # gives the whole run one. Run alone, the test makes its own.
        display = os.environ.get("DISPLAY")
        if not display:
            read_fd, write_fd = os.pipe()
            xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24",
                                     "-nolisten", "tcp"], pass_fds=[write_fd], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            started.append(xvfb)
            os.close(write_fd)
            with os.fdopen(read_fd) as displayfd:
                display = ":" + displayfd.readline().strip()
        env = dict(os.environ, DISPLAY=display)

        program = subprocess.Popen([wine_run, os.path.join(folder, os.path.basename(demo)), str(port)],
                                   cwd=folder, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        started.append(program)

        def xdotool(*args):
            return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True)

        # Wine's desktop is the one X window; the program's window is
        # inside it. The button is clicked where the window shows it, and
        # pressed from the keyboard too (it is the one control that takes
        # the focus), until a fetch starts.
        def desktop():
            found = xdotool("search", "--onlyvisible", "--name", "Wine desktop").stdout.split()
            return found[0] if found else None

        if not wait_for(lambda: desktop() and button_centre(display), 90):
            print("FAIL: the program's window did not appear on wine's desktop", file=sys.stderr)
            return 1
        if os.path.exists(picture):
            print("FAIL: gis.png was there before the button was pressed", file=sys.stderr)
            return 1
        for attempt in range(12):
            if attempt % 2 == 0:
                x, y = button_centre(display) or (0, 0)
                xdotool("mousemove", str(x), str(y), "click", "1")
            else:
                xdotool("windowfocus", "--sync", desktop() or "")
                xdotool("key", "space")
            if wait_for(lambda: Informer.requests > 0, 5):
                break
        if not wait_for(lambda: os.path.exists(picture) and os.path.getsize(picture) == len(PICTURE), 30):
            print(f"FAIL: no gis.png in {folder} after pressing the button "
                  f"({Informer.requests} requests reached the server)", file=sys.stderr)
            return 1
        with open(picture, "rb") as saved:
            if saved.read() != PICTURE:
                print("FAIL: gis.png is not the picture served", file=sys.stderr)
                return 1
        # The picture is drawn at its size in the window: nearly all of its
        # pixels must be on the screen (a border may cover a line).
        if not wait_for(lambda: colour_pixels(display) >= SIDE * (SIDE - 4), 10):
            print(f"FAIL: the fetched picture is not on the screen ({colour_pixels(display)} of its "
                  f"{SIDE * SIDE} pixels)", file=sys.stderr)
            return 1
        if screenshot:
            subprocess.run(["import", "-display", display, "-window", "root", screenshot], check=True)

        xdotool("windowfocus", "--sync", desktop() or "")
        xdotool("key", "alt+F4")
        try:
            code = program.wait(30)
        except subprocess.TimeoutExpired:
            print("FAIL: the program did not end when its window was closed", file=sys.stderr)
            return 1
        if code != 0:
            print(f"FAIL: the program ended with {code}: {program.stderr.read().decode(errors='replace')}",
                  file=sys.stderr)
            return 1
        if os.path.exists(picture):
            print("FAIL: gis.png is still there after the close", file=sys.stderr)
            return 1
        print(f"weather-demo.exe in {folder}: fetched over 127.0.0.1:{port}, shown, deleted on close")
        return 0
    finally:
        for process in reversed(started):
            if process.poll() is None:
                process.kill()
                process.wait()
        server.shutdown()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
