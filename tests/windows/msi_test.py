#!/usr/bin/env python3
"""The Windows installer under wine, installed and removed as a user would.

    msi_test.py WEATHER.msi VERSION WINE-RUN

On wine's desktop on $DISPLAY (make test-windows gives the run one), in the
prefix WINE-RUN runs programs in:

1. An older build of the same program is installed first (the MSI itself,
   given an older version and a product code of its own): installing the
   MSI must replace it, leaving one entry in "Apps and features".
2. `msiexec /i … /qn` puts weather.exe into
   %LOCALAPPDATA%\\Programs\\Погода в Вельмирске and a shortcut of that
   name into the Start menu, whose working folder is the install folder,
   and an entry with the name, version, publisher and icon.
3. The installed program starts from the shortcut's folder, its window comes
   up in the middle of the screen, and Alt+F4 ends it with 0 (WINE-RUN fails
   a run in which wine reported a heap fault).
4. `msiexec /x … /qn` leaves none of its files, folders or registry keys,
   nor the gis.png a run ended by the session would have left.

The summary of the MSI must also say that it needs no elevation, which wine
does not enforce.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import uuid

from wine_desktop import close_active_window, stop, wait_for, window_in_middle

NAME = "Погода в Вельмирске"
PUBLISHER = "Velmirsk Weather maintainers"
REGISTRY_KEY = r"HKCU\Software\ru.velmirsk.Weather"
UNINSTALL_KEYS = [root + r"\Software\Microsoft\Windows\CurrentVersion\Uninstall" for root in ("HKLM", "HKCU")]
PRODUCTS_KEY = r"HKCU\Software\Microsoft\Installer\Products"
# The bit of the summary's word count that says "elevated privileges are
# not required".
NO_ELEVATION = 8


class Failure(Exception):
    pass


def windows_path(path):
    """Wine's own name of a file of this machine (drive Z: is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Wine:
    def __init__(self, wine_run):
        self.wine_run = wine_run

    def run(self, *args, check=True):
        done = subprocess.run([self.wine_run, *args], capture_output=True, text=True, errors="replace")
        if check and done.returncode != 0:
            raise Failure(f"{' '.join(args)} ended with {done.returncode}: {done.stderr.strip()}")
        return done

    def folder(self, variable):
        """A folder of the Windows user, as (Windows path, Unix path)."""
        windows = self.run("cmd", "/c", f"echo %{variable}%").stdout.strip()
        return windows, self.run("winepath", "-u", windows).stdout.strip()

    def unix_path(self, windows):
        return self.run("winepath", "-u", windows).stdout.strip()

    def key_exists(self, key):
        return self.run("reg", "query", key, check=False).returncode == 0

    def export(self, key):
        """The key's subkeys as {name: {value name: data}} (names as in the
        export, data as written there), {} when there is no such key."""
        with tempfile.TemporaryDirectory() as scratch:
            out = os.path.join(scratch, "export.reg")
            if self.run("reg", "export", key, windows_path(out), "/y", check=False).returncode != 0:
                return {}
            with open(out, "rb") as exported:
                text = exported.read().decode("utf-16")
        keys, current = {}, None
        for line in text.splitlines():
            if line.startswith("[") and line.endswith("]"):
                current = keys.setdefault(line[1:-1], {})
            elif current is not None and line.startswith('"') and "=" in line:
                name, _, data = line.partition("=")
                current[name.strip('"')] = data.strip('"')
        return keys

    def msiexec(self, *args):
        self.run("msiexec", *args, "/qn")


def entries(wine):
    """The "Apps and features" entries of this program."""
    return [values for key in UNINSTALL_KEYS for values in wine.export(key).values()
            if values.get("DisplayName") == NAME]


def products(wine):
    """Windows Installer's records of this program for the user."""
    return [values for values in wine.export(PRODUCTS_KEY).values() if values.get("ProductName") == NAME]


def snapshot(roots):
    """Every file and folder under the given folders."""
    found = set()
    for root in roots:
        for folder, dirs, files in os.walk(root):
            found.update(os.path.join(folder, name) for name in dirs + files)
    return found


def working_dir(link):
    """The working folder a shell link (.lnk) names, or None."""
    with open(link, "rb") as source:
        data = source.read()
    flags = struct.unpack_from("<I", data, 0x14)[0]
    at = 0x4C
    if flags & 0x1:      # HasLinkTargetIDList
        at += 2 + struct.unpack_from("<H", data, at)[0]
    if flags & 0x2:      # HasLinkInfo
        at += struct.unpack_from("<I", data, at)[0]
    if not flags & 0x80:  # IsUnicode: wine, as Windows, writes UTF-16
        raise Failure(f"{link} holds no Unicode strings")
    # The strings that may come before the working folder, in their order:
    # the name and the relative path.
    for present in (flags & 0x4, flags & 0x8):
        if present:
            count = struct.unpack_from("<H", data, at)[0]
            at += 2 + 2 * count
    if not flags & 0x10:
        return None
    count = struct.unpack_from("<H", data, at)[0]
    return data[at + 2:at + 2 + 2 * count].decode("utf-16-le")


def older_build(msi, scratch):
    """The MSI as an older version of the program: another product code,
    another package code, version 0.9.0."""
    older = os.path.join(scratch, "weather-0.9.0-win64.msi")
    shutil.copy(msi, older)
    product = "{" + str(uuid.uuid4()).upper() + "}"
    package = "{" + str(uuid.uuid4()).upper() + "}"
    subprocess.run(["msibuild", older,
                    "-q", "UPDATE `Property` SET `Value` = '0.9.0' WHERE `Property` = 'ProductVersion'",
                    "-q", f"UPDATE `Property` SET `Value` = '{product}' WHERE `Property` = 'ProductCode'",
                    "-s", f"{NAME} 0.9.0", PUBLISHER, "x64;1033", package], check=True)
    return older


def check(msi, version, wine, env):
    summary = subprocess.run(["msiinfo", "suminfo", msi], capture_output=True, text=True, check=True).stdout
    word_count = next(int(line.split()[1]) for line in summary.splitlines() if line.startswith("Source:"))
    if not word_count & NO_ELEVATION:
        raise Failure(f"the MSI's summary asks for elevation (word count {word_count})")

    local_windows, local = wine.folder("LOCALAPPDATA")
    _, appdata = wine.folder("APPDATA")
    _, windir = wine.folder("WINDIR")
    install_windows = local_windows + "\\Programs\\" + NAME
    install = os.path.join(local, "Programs", NAME)
    start_menu = os.path.join(appdata, "Microsoft", "Windows", "Start Menu", "Programs")
    link = os.path.join(start_menu, NAME + ".lnk")
    # Where an install leaves anything: the program's folder, the Start
    # menu, the installer's caches of the product (icon) and of the MSI.
    roots = [os.path.join(local, "Programs"), start_menu, os.path.join(appdata, "Microsoft", "Installer"),
             os.path.join(windir, "Installer")]
    before = snapshot(roots)
    if os.path.exists(install) or entries(wine) or products(wine) or wine.key_exists(REGISTRY_KEY):
        raise Failure("the program is installed before the test installs it")

    with tempfile.TemporaryDirectory() as scratch:
        wine.msiexec("/i", windows_path(older_build(msi, scratch)))
    wine.msiexec("/i", windows_path(msi))

    installed = entries(wine)
    if len(installed) != 1:
        raise Failure(f"{len(installed)} entries in Apps and features after installing over an older "
                      f"build, not one (versions {[values.get('DisplayVersion') for values in installed]})")
    entry = installed[0]
    if entry.get("DisplayVersion") != version or entry.get("Publisher") != PUBLISHER:
        raise Failure(f"the entry in Apps and features is {entry}")
    icons = [values.get("ProductIcon") for values in products(wine)]
    if not icons or not icons[0] or not os.path.isfile(wine.unix_path(icons[0].replace("\\\\", "\\"))):
        raise Failure(f"the product's icon is not there: {icons}")
    exe = os.path.join(install, "weather.exe")
    if not os.path.isfile(exe):
        raise Failure(f"no {exe} after the install")
    if not os.path.isfile(link):
        raise Failure(f"no Start-menu shortcut {link}")
    folder = working_dir(link)
    if folder is None or folder.rstrip("\x00\\").lower() != install_windows.lower():
        raise Failure(f"the shortcut starts in {folder!r}, not in {install_windows!r}")
    if not wine.key_exists(REGISTRY_KEY):
        raise Failure(f"no {REGISTRY_KEY} after the install")

    # The installed program, started where the shortcut starts it.
    errors = tempfile.TemporaryFile()
    program = subprocess.Popen([wine.wine_run, exe], cwd=install, env=env,
                               stdout=subprocess.DEVNULL, stderr=errors)
    try:
        if not wait_for(lambda: window_in_middle(env["DISPLAY"]), 90):
            raise Failure("the installed program's window did not come up")
        close_active_window(env)
        try:
            code = program.wait(30)
        except subprocess.TimeoutExpired:
            raise Failure("the installed program did not end when its window was closed")
        if code != 0:
            errors.seek(0)
            raise Failure(f"the installed program ended with {code}: {errors.read().decode(errors='replace')}")
    finally:
        stop(program)
        errors.close()
    # gis.png is not there: the program deletes only what it fetched. A run
    # ended by the session or the task manager leaves it, and the uninstall
    # must take it with the folder.
    with open(os.path.join(install, "gis.png"), "wb") as picture:
        picture.write(b"\x89PNG\r\n\x1a\n")

    wine.msiexec("/x", windows_path(msi))
    left = sorted(snapshot(roots) - before)
    if left:
        raise Failure(f"left after the uninstall: {left}")
    left = {"Apps and features": entries(wine), PRODUCTS_KEY: products(wine),
            REGISTRY_KEY: wine.key_exists(REGISTRY_KEY)}
    left = {key: what for key, what in left.items() if what}
    if left:
        raise Failure(f"registry entries of the program are left after the uninstall: {left}")


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    msi, version, wine_run = os.path.abspath(sys.argv[1]), sys.argv[2], os.path.abspath(sys.argv[3])
    if not os.environ.get("DISPLAY"):
        print("msi_test.py needs wine's desktop on $DISPLAY (make test-windows)", file=sys.stderr)
        return 2
    try:
        check(msi, version, Wine(wine_run), dict(os.environ))
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    print(f"{os.path.basename(msi)}: replaced an older build, installed weather.exe and the Start-menu "
          "shortcut per user, the program started and ended with 0, the uninstall left nothing")
    return 0


if __name__ == "__main__":
    sys.exit(main())
