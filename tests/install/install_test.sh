#!/usr/bin/env bash
# install_test.sh BUILD_DIR [--no-hardening]: installs the build into a staging prefix and
# checks it (desktop-file-validate, appstreamcli validate-tree and validate,
# the metainfo's screenshots and releases, the icons' sizes against their
# folders, nothing but the program in bin/, the program's hardening), then
# builds the Debian package with CPack under umask 077, checks its Depends (libcurl, which
# dpkg-shlibdeps cannot see) and Recommends and has lintian
# pass it without errors or warnings. --no-hardening leaves out the
# hardening checks, for the builds made without it (sanitizers, Debug).
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

id=ru.velmirsk.Weather
stage="$work/stage"
cmake --install "$build" --prefix "$stage/usr" >/dev/null
share="$stage/usr/share"

[[ "$(ls "$stage/usr/bin")" == velmirsk-weather ]] || fail "bin/ holds: $(ls "$stage/usr/bin" | tr '\n' ' ')"
desktop="$share/applications/$id.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate refused $desktop"
grep -qx "Icon=$id" "$desktop" || fail "the desktop file's Icon is not $id"
grep -qx 'StartupWMClass=velmirsk-weather' "$desktop" || fail "the desktop file's StartupWMClass is not the executable"
grep -qx 'Exec=velmirsk-weather' "$desktop" || fail "the desktop file's Exec is not the executable"
appstreamcli validate-tree --no-net "$stage" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log" >&2; fail "appstreamcli refused the tree"; }
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$share/metainfo/$id.metainfo.xml" ||
  fail "the metainfo names no desktop-id launchable"
metainfo="$share/metainfo/$id.metainfo.xml"
appstreamcli validate --no-net "$metainfo" >"$work/validate.log" 2>&1 ||
  { cat "$work/validate.log" >&2; fail "appstreamcli refused the metainfo"; }

# The screenshots are the pictures in docs/ (by file name) at their
# own sizes, one of them the default; every version of the changelog has a
# release of its date with a description, newest first.
python3 - "$metainfo" "$source/docs" "$source/packaging/changelog" <<'PY' || fail "the metainfo's screenshots or releases"
import email.utils, pathlib, re, struct, sys, xml.etree.ElementTree as ET
component = ET.parse(sys.argv[1]).getroot()
docs, changelog = pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3]).read_text()
shots = component.findall("screenshots/screenshot")
assert shots, "no screenshots"
assert [s.get("type") for s in shots].count("default") == 1, "not exactly one default screenshot"
for shot in shots:
    image = shot.find("image")
    assert shot.find("caption") is not None, f"{image.text}: no caption"
    picture = docs / image.text.rsplit("/", 1)[-1]
    assert picture.is_file(), f"{image.text}: no {picture}"
    w, h = struct.unpack(">II", picture.read_bytes()[16:24])
    assert (image.get("width"), image.get("height")) == (str(w), str(h)), f"{picture}: {w} x {h}"
versions = re.findall(r"^\S+ \(([^)]+)\)", changelog, re.M)
dates = [email.utils.parsedate_to_datetime(d).date().isoformat()
         for d in re.findall(r"^ -- .*?>  (.*)$", changelog, re.M)]
assert versions and len(versions) == len(dates), "changelog entries"
releases = component.findall("releases/release")
found = [(r.get("version"), r.get("date")) for r in releases]
assert found == list(zip(versions, dates)), f"releases {found}, changelog {list(zip(versions, dates))}"
for release in releases:
    assert "".join(release.find("description").itertext()).strip(), f"release {release.get('version')}: no description"
PY
[[ -s "$share/man/man1/velmirsk-weather.1.gz" ]] || fail "no manual page"
[[ -s "$share/doc/velmirsk-weather/copyright" ]] || fail "no copyright file"

# Every hicolor size, each PNG as large as its folder says (the header's
# width and height, big-endian at bytes 16 and 20).
python3 - "$share/icons/hicolor" "$id" <<'PY' || fail "hicolor icons"
import pathlib, struct, sys
root, name = pathlib.Path(sys.argv[1]), sys.argv[2]
wanted = {16, 22, 24, 32, 48, 64, 128, 256}
found = set()
for folder in root.iterdir():
    side = int(folder.name.split("x")[0])
    assert folder.name == f"{side}x{side}", folder
    data = (folder / "apps" / f"{name}.png").read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", folder
    w, h = struct.unpack(">II", data[16:24])
    assert (w, h) == (side, side), f"{folder}: {w} x {h}"
    found.add(side)
assert found == wanted, sorted(found ^ wanted)
PY

# Debian's hardening: PIE, stack protector, RELRO and BIND_NOW as
# hardening-check sees them; control-flow protection by its marker
# instructions (the C library's start files carry no property note, so the
# linker cannot mark the program). The checked copies of libc calls
# (_FORTIFY_SOURCE) are made only where a call's sizes are known, and this
# program has no such call, so the flags themselves are checked on every
# one of its sources, stack clash protection's among them. Nor does it keep
# the compilers' .comment notes.
program="$stage/usr/bin/velmirsk-weather"
if [[ "${2:-}" != --no-hardening ]]; then
  hardening-check --nofortify --nocfprotection "$program" >"$work/hardening.log" ||
    { cat "$work/hardening.log" >&2; fail "hardening-check refused the program"; }
  [[ $(objdump -d "$program" | grep -c endbr64) -gt 0 ]] || fail "the program has no control-flow protection"
  python3 - "$build/compile_commands.json" "$source" <<'PY' || fail "the program's compile flags"
import json, sys
wanted = ["-fstack-protector-strong", "-fstack-clash-protection", "-fcf-protection", "-D_FORTIFY_SOURCE=2"]
own = [c for c in json.load(open(sys.argv[1]))
       if c["file"].startswith(tuple(f"{sys.argv[2]}/{d}/" for d in ("app", "about", "platform", "png")))]
assert own, "no sources of the program"
for c in own:
    command = c.get("command") or " ".join(c["arguments"])
    missing = [flag for flag in wanted if flag not in command.split()]
    assert not missing, f"{c['file']}: no {' '.join(missing)}"
PY
fi
readelf -S "$program" >"$work/sections"
! grep -q '\.comment' "$work/sections" || fail "the program keeps its .comment section"

# The package, as `make package` makes it, and lintian. Built under a
# restrictive umask, which must not reach the package's directories (lintian
# warns of any that is not 0755).
(umask 077 && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/package/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
[[ ", $depends," == *", libcurl4 (>= "* ]] || fail "the package does not depend on libcurl4, which it opens: $depends"
recommends=$(dpkg-deb -f "$deb" Recommends)
[[ ", $recommends," == *", qt6-wayland,"* ]] || fail "the package does not recommend qt6-wayland: $recommends"
status=0
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || status=$?
grep -v '^running with root privileges' "$work/lintian.log" >&2 || true
[[ $status -eq 0 ]] || fail "lintian found errors or warnings in $deb"
echo "install_test: ok"
