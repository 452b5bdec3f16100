#!/usr/bin/env python3
"""The Windows program end to end under wine.

    demo_test.py WEATHER-DEMO.EXE WINE-RUN [SCREENSHOT.png]

weather-demo.exe is copied into a folder named "Погода в Вельмирске" and
started there, as a user would start it from an unpacked zip, on wine's
virtual desktop on $DISPLAY or, with none, on a virtual display of its own
(scripts/virtual_display.py). It fetches from a loopback
HTTP server here that serves a picture of one plain colour; the button is
clicked (or pressed from the keyboard). Then gis.png must be in that folder and the
picture on the screen, and closing the window (Alt+F4) must end the program
with 0 and delete the file. This is done three times, since a fault at exit
(a block freed twice) need not crash every run; WINE-RUN fails a run in
which wine's heap checks reported a fault. With SCREENSHOT given, the
desktop with the fetched picture is saved there.
"""

import http.server
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import zlib

# The helper is imported from the source tree, which a test leaves as it found it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import virtual_display  # noqa: E402
from wine_desktop import close_active_window, desktop, pixel, screen, stop, wait_for, window_in_middle, xdotool  # noqa: E402

SIDE = 150
COLOUR = (23, 181, 92)
FOLDER = "Погода в Вельмирске"
PATH = "/velmirsk/4.png"
RUNS = 3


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


def button_centre(display):
    """Where the main window's button is, once the window is up.

    The window is centred on the screen, so the screen's middle column
    crosses it and its button; the window's lowest row that differs from
    the desktop is its frame, and the button's middle is 21 pixels above
    the client area's bottom (the frame's width is a guess of 4).
    """
    if not window_in_middle(display):
        return None
    width, height, data = screen(display)
    background = pixel(width, data, 2, 2)
    x = width // 2
    for y in range(height - 40, height // 2, -1):
        if pixel(width, data, x, y) != background:
            return x, y - 4 - 21
    return None


def colour_pixels(display):
    _, _, data = screen(display)
    target = bytes(COLOUR)
    return sum(1 for i in range(0, len(data) - 2, 3) if data[i:i + 3] == target)


def fetch_and_close(demo, wine_run, folder, env, display, screenshot, port):
    """One run of the program in folder: start, fetch, show, close.

    Returns what went wrong, or None.
    """
    picture = os.path.join(folder, "gis.png")
    Informer.requests = 0

    # stderr into a file: a pipe read only at the end could fill and stop
    # the program.
    with tempfile.TemporaryFile() as errors:
        program = subprocess.Popen([wine_run, os.path.join(folder, os.path.basename(demo)), str(port)],
                                   cwd=folder, env=env, stdout=subprocess.DEVNULL, stderr=errors)

        def stderr_text():
            errors.seek(0)
            return errors.read().decode(errors="replace")

        try:
            if not wait_for(lambda: desktop(env) and button_centre(display), 90):
                return "the program's window did not appear on wine's desktop"
            if os.path.exists(picture):
                return "gis.png was there before the button was pressed"
            # The button is clicked where the window shows it, and pressed
            # from the keyboard too (it is the one control that takes the
            # focus), until a fetch starts.
            for attempt in range(12):
                if attempt % 2 == 0:
                    x, y = button_centre(display) or (0, 0)
                    xdotool(env, "mousemove", str(x), str(y), "click", "1")
                else:
                    xdotool(env, "windowfocus", "--sync", desktop(env) or "")
                    xdotool(env, "key", "space")
                if wait_for(lambda: Informer.requests > 0, 5):
                    break
            if not wait_for(lambda: os.path.exists(picture) and os.path.getsize(picture) == len(PICTURE), 30):
                return (f"no gis.png in {folder} after pressing the button "
                        f"({Informer.requests} requests reached the server)")
            with open(picture, "rb") as saved:
                if saved.read() != PICTURE:
                    return "gis.png is not the picture served"
            # The picture is drawn at its size in the window: nearly all of
            # its pixels must be on the screen (a border may cover a line).
            if not wait_for(lambda: colour_pixels(display) >= SIDE * (SIDE - 4), 10):
                return (f"the fetched picture is not on the screen ({colour_pixels(display)} of its "
                        f"{SIDE * SIDE} pixels)")
            if screenshot:
                subprocess.run(["import", "-display", display, "-window", "root", screenshot], check=True)

            close_active_window(env)
            try:
                code = program.wait(30)
            except subprocess.TimeoutExpired:
                return "the program did not end when its window was closed"
            if code != 0:
                return f"the program ended with {code}: {stderr_text()}"
            if os.path.exists(picture):
                return "gis.png is still there after the close"
            return None
        finally:
            stop(program)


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

    xvfb = None
    try:
        # Every wine program of a wine server shares the one virtual desktop,
        # made on the display of the first to need it: make test-windows
        # gives the whole run one. Run alone, the test makes its own.
        display = os.environ.get("DISPLAY")
        if not display:
            xvfb, display = virtual_display.start()
        env = dict(os.environ, DISPLAY=display)

        for run in range(1, RUNS + 1):
            failure = fetch_and_close(demo, wine_run, folder, env, display, screenshot, port)
            if failure:
                print(f"FAIL (run {run} of {RUNS}): {failure}", file=sys.stderr)
                return 1
        print(f"weather-demo.exe in {folder}: {RUNS} times fetched over 127.0.0.1:{port}, shown, "
              "closed with 0 and no heap fault, gis.png deleted on close")
        return 0
    finally:
        if xvfb:
            xvfb.kill()
            xvfb.wait()
        server.shutdown()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
