#!/usr/bin/env python3
"""The command-line tools under wine with Cyrillic file names.

    tools_test.py PNGDUMP.exe HTTP-GET.exe WINE-RUN

In a scratch folder with a subfolder "Погода": pngdump reads a PNG and
writes a BMP there, and http-get stores what a loopback server sends there,
each by absolute (Z:\\...) and by relative names, and the names come out on
disk as given. A missing Cyrillic file is reported with its name intact.
Every run must end without a heap fault, which wine-run reports (it runs
every program under wine's heap checks): a block freed twice at exit shows
nowhere else.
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

FOLDER = "Погода"
BODY = b"picture bytes from the informer"


def png(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    row = b"\0" + b"\x10\x20\x30" * width
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))


class Informer(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Length", str(len(BODY)))
        self.end_headers()
        self.wfile.write(BODY)

    def log_message(self, *args):
        pass


def windows_path(path):
    """The name wine gives a Unix path on its Z: drive."""
    return "Z:" + path.replace("/", "\\")


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    pngdump, http_get, wine_run = (os.path.abspath(a) for a in sys.argv[1:])

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Informer)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    port = server.server_address[1]

    scratch = tempfile.mkdtemp(prefix="weather-tools-")
    folder = os.path.join(scratch, FOLDER)
    os.mkdir(folder)
    with open(os.path.join(folder, "Сегодня.png"), "wb") as f:
        f.write(png(3, 2))
    absolute = windows_path(folder) + "\\"
    relative = FOLDER + "\\"

    problems = []

    def run(program, *args):
        done = subprocess.run([wine_run, program, *args], cwd=scratch, capture_output=True, timeout=120)
        faults = [line for line in done.stderr.decode(errors="replace").splitlines() if ":heap:" in line]
        if faults:
            problems.append(f"{os.path.basename(program)} {' '.join(args)}: heap faults: {faults[:3]}")
        return done.returncode, done.stdout.decode("utf-8", errors="replace").strip()

    def expect(condition, what):
        if not condition:
            problems.append(what)

    try:
        for label, base in (("absolute", absolute), ("relative", relative)):
            bmp = f"Копия {label}.bmp"
            code, out = run(pngdump, "--bmp", base + bmp, base + "Сегодня.png")
            expect(code == 0 and out.startswith("ok 3 2 "), f"pngdump, {label} names: exit {code}, {out!r}")
            expect(os.path.isfile(os.path.join(folder, bmp)), f"pngdump, {label} names: no {bmp} in {FOLDER}")

        code, out = run(pngdump, absolute + "Нет такого.png")
        expect(code == 1 and "EFOpenError" in out and f"{FOLDER}\\Нет такого.png" in out,
               f"pngdump on a missing file: exit {code}, {out!r}")

        url = "http://informer.test/velmirsk/4.png"
        code, out = run(http_get, "--connect-to", f"informer.test:80:127.0.0.1:{port}",
                        url, absolute + "Завтра.png", url, relative + "Вчера.png")
        expect(code == 0 and out.count(f"ok {len(BODY)}") == 2, f"http-get: exit {code}, {out!r}")
        for name in ("Завтра.png", "Вчера.png"):
            path = os.path.join(folder, name)
            stored = open(path, "rb").read() if os.path.isfile(path) else None
            expect(stored == BODY, f"http-get: {name} in {FOLDER} is {stored!r}")
        expect(sorted(os.listdir(scratch)) == [FOLDER], f"stray files beside {FOLDER}: {os.listdir(scratch)}")
    finally:
        server.shutdown()
        shutil.rmtree(scratch, ignore_errors=True)

    for p in problems:
        print("FAIL:", p, file=sys.stderr)
    if not problems:
        print("ok: the tools read and write Cyrillic absolute and relative names")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
