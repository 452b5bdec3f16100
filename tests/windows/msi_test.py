#!/usr/bin/env python3
"""The Windows installer under wine, installed and removed as a user would.

    msi_test.py WEATHER.msi VERSION WINE-RUN STAGE MAKE-MSI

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
4. A rebuild of the same version with a changed weather.exe (MAKE-MSI run
   again on a copy of the build's STAGE, so a new product code) replaces
   the installed one: one entry, the new weather.exe.
5. The older build is refused over it, and what is installed stays as it
   was, file for file.
6. `msiexec /x … /qn` leaves none of its files, folders or registry keys,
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


def msi_table(msi, table):
    """A table of an MSI as a list of {column: value} ('' for no value)."""
    exported = subprocess.run(["msiinfo", "export", msi, table], capture_output=True, check=True).stdout
    # An .idt file: the column names, their types, the table's name and
    # keys, then the rows; tab-separated, CR LF.
    lines = exported.decode("utf-8").replace("\r", "").split("\n")
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:] if line]


def product_code(msi):
    return next(row["Value"] for row in msi_table(msi, "Property") if row["Property"] == "ProductCode")


def older_build(msi, version, scratch):
    """The MSI as the build makes it for an older version of the program,
    0.9.0: another product code and package code, and its upgrade rows
    bounded by 0.9.0 where this MSI's are by its version (their attributes
    kept: they are the rule under test). The rows' versions are part of the
    table's key, which an UPDATE cannot change, so they are made anew."""
    older_version = "0.9.0"
    older = os.path.join(scratch, f"weather-{older_version}-win64.msi")
    shutil.copy(msi, older)
    product = "{" + str(uuid.uuid4()).upper() + "}"
    package = "{" + str(uuid.uuid4()).upper() + "}"
    queries = [f"UPDATE `Property` SET `Value` = '{older_version}' WHERE `Property` = 'ProductVersion'",
               f"UPDATE `Property` SET `Value` = '{product}' WHERE `Property` = 'ProductCode'",
               "DELETE FROM `Upgrade`"]
    for row in msi_table(msi, "Upgrade"):
        row = {column: older_version if value == version and column in ("VersionMin", "VersionMax") else value
               for column, value in row.items() if value}
        values = [value if column == "Attributes" else f"'{value}'" for column, value in row.items()]
        queries.append(f"INSERT INTO `Upgrade` ({', '.join(f'`{c}`' for c in row)}) VALUES ({', '.join(values)})")
    command = ["msibuild", older]
    for query in queries:
        command += ["-q", query]
    subprocess.run(command + ["-s", f"{NAME} {older_version}", PUBLISHER, "x64;1033", package], check=True)
    return older


def rebuild(stage, make_msi, scratch):
    """The MSI made again, as the next `make windows` of the same version
    makes it, from a copy of the build's stage whose weather.exe has
    changed (bytes after its last section, which Windows does not load)."""
    copy = os.path.join(scratch, "stage")
    shutil.copytree(stage, copy)
    exe = os.path.join(copy, "weather.exe")
    with open(exe, "ab") as program:
        program.write(b"rebuilt with a change")
    rebuilt = os.path.join(scratch, "rebuilt.msi")
    made = subprocess.run([make_msi, copy, rebuilt], capture_output=True, text=True, errors="replace")
    if made.returncode != 0:
        raise Failure(f"make-msi on the changed stage ended with {made.returncode}: {made.stderr.strip()}")
    with open(exe, "rb") as program:
        return rebuilt, program.read()


def one_entry(wine, version, when):
    """The one "Apps and features" entry of the program, of that version."""
    installed = entries(wine)
    if len(installed) != 1:
        raise Failure(f"{len(installed)} entries in Apps and features {when}, not one "
                      f"(versions {[values.get('DisplayVersion') for values in installed]})")
    if installed[0].get("DisplayVersion") != version or len(products(wine)) != 1:
        raise Failure(f"{when}: the entry in Apps and features is {installed[0]}, the installer's records "
                      f"{products(wine)}")
    return installed[0]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def files_under(root):
    """Every file under root with its bytes."""
    return {path: read(path) for path in snapshot([root]) if os.path.isfile(path)}


def check(msi, version, wine, env, stage, make_msi, scratch):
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

    older = older_build(msi, version, scratch)
    wine.msiexec("/i", windows_path(older))
    wine.msiexec("/i", windows_path(msi))

    entry = one_entry(wine, version, "after installing over an older build")
    if entry.get("Publisher") != PUBLISHER:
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
    # The next build of the same version: another product, which replaces
    # this one rather than installing beside it.
    rebuilt, rebuilt_exe = rebuild(stage, make_msi, scratch)
    if product_code(rebuilt) == product_code(msi):
        raise Failure("the rebuilt MSI has the product code of the first; the test shows nothing")
    wine.msiexec("/i", windows_path(rebuilt))
    one_entry(wine, version, "after installing a rebuild of the same version")
    if read(exe) != rebuilt_exe:
        raise Failure("the rebuild of the same version left the old weather.exe installed")

    # An older version is refused and leaves what is installed untouched.
    installed = files_under(install)
    refused = wine.run("msiexec", "/i", windows_path(older), "/qn", check=False)
    if refused.returncode == 0:
        raise Failure("an older build installed over a newer one")
    one_entry(wine, version, "after an older build was refused")
    if files_under(install) != installed:
        raise Failure("the refused older build changed the installed files")

    # gis.png is not there: the program deletes only what it fetched. A run
    # ended by the session or the task manager leaves it, and the uninstall
    # must take it with the folder.
    with open(os.path.join(install, "gis.png"), "wb") as picture:
        picture.write(b"\x89PNG\r\n\x1a\n")

    wine.msiexec("/x", windows_path(rebuilt))
    left = sorted(snapshot(roots) - before)
    if left:
        raise Failure(f"left after the uninstall: {left}")
    left = {"Apps and features": entries(wine), PRODUCTS_KEY: products(wine),
            REGISTRY_KEY: wine.key_exists(REGISTRY_KEY)}
    left = {key: what for key, what in left.items() if what}
    if left:
        raise Failure(f"registry entries of the program are left after the uninstall: {left}")


def main():
    if len(sys.argv) != 6:
        print(__doc__, file=sys.stderr)
        return 2
    msi, version, wine_run, stage, make_msi = sys.argv[1:]
    msi, wine_run, stage, make_msi = (os.path.abspath(path) for path in (msi, wine_run, stage, make_msi))
    if not os.environ.get("DISPLAY"):
        print("msi_test.py needs wine's desktop on $DISPLAY (make test-windows)", file=sys.stderr)
        return 2
    try:
        with tempfile.TemporaryDirectory() as scratch:
            check(msi, version, Wine(wine_run), dict(os.environ), stage, make_msi, scratch)
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    print(f"{os.path.basename(msi)}: replaced an older build, installed weather.exe and the Start-menu "
          "shortcut per user, the program started and ended with 0, a rebuild of the same version replaced "
          "it, an older build was refused, the uninstall left nothing")
    return 0


if __name__ == "__main__":
    sys.exit(main())
