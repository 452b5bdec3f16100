#!/usr/bin/env python3
"""The command-line tools under wine with Cyrillic file names.

    tools_test.py PNGDUMP.exe HTTP-GET.exe WINE-RUN
    tools_test.py --console CONSOLE-READBACK.exe PNGDUMP.exe HTTP-GET.exe WINE-RUN

In a scratch folder with a subfolder "Погода": pngdump reads a PNG and
writes a BMP there, and http-get stores what a loopback server sends there,
each by absolute (Z:\\...) and by relative names, and the names come out on
disk as given. A missing Cyrillic file is reported with its name intact:
to a pipe as its UTF-8 bytes, exactly, and, with --console, in a console
of code page 866 (a Russian cmd.exe; CONSOLE-READBACK runs the tool in one
and reads the console's screen back) as the same letters. The console has a
window on wine's desktop, so that case is a test of its own, which takes
turns with the window tests.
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


def report(problems, success):
    for p in problems:
        print("FAIL:", p, file=sys.stderr)
    if not problems:
        print("ok:", success)
    return 1 if problems else 0


def main():
    arguments = sys.argv[1:]
    console_readback = None
    if arguments[:1] == ["--console"] and len(arguments) > 1:
        console_readback = os.path.abspath(arguments[1])
        arguments = arguments[2:]
    if len(arguments) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    pngdump, http_get, wine_run = (os.path.abspath(a) for a in arguments)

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

    def run_bytes(*args):
        done = subprocess.run([wine_run, *args], cwd=scratch, capture_output=True, timeout=120)
        return done.returncode, done.stdout

    def expect(condition, what):
        if not condition:
            problems.append(what)

    # The line pngdump gives for a missing file, with the name as given.
    missing = relative + "Нет такого.png"
    said = f'error EFOpenError: Cannot open file "{missing}". No such file or directory'

    try:
        if console_readback:
            code, out = run_bytes(console_readback, "866", windows_path(pngdump), missing)
            shown = out.decode("utf-8", errors="replace")
            expect(code == 0 and shown == f"{said}\nexit 1\n",
                   f"pngdump in a console of code page 866: exit {code}, {shown!r}")
            return report(problems, "the console shows the tools' Cyrillic text")

        for label, base in (("absolute", absolute), ("relative", relative)):
            bmp = f"Копия {label}.bmp"
            code, out = run(pngdump, "--bmp", base + bmp, base + "Сегодня.png")
            expect(code == 0 and out.startswith("ok 3 2 "), f"pngdump, {label} names: exit {code}, {out!r}")
            expect(os.path.isfile(os.path.join(folder, bmp)), f"pngdump, {label} names: no {bmp} in {FOLDER}")

        code, out = run(pngdump, absolute + "Нет такого.png")
        expect(code == 1 and "EFOpenError" in out and f"{FOLDER}\\Нет такого.png" in out,
               f"pngdump on a missing file: exit {code}, {out!r}")
        # To a pipe: the UTF-8 bytes, in the C library's text mode.
        code, out = run_bytes(pngdump, missing)
        expect(code == 1 and out == (said + "\r\n").encode(), f"pngdump to a pipe: exit {code}, {out!r}")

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
    return report(problems, "the tools read and write Cyrillic absolute and relative names")


if __name__ == "__main__":
    sys.exit(main())
