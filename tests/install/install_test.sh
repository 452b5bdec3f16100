#!/usr/bin/env bash
# install_test.sh BUILD_DIR: installs the build into a staging prefix and
# checks it (desktop-file-validate, appstreamcli validate-tree, the icons'
# sizes against their folders, nothing but the program in bin/), then builds
# the Debian package with CPack and has lintian pass it without errors or
# warnings.
set -euo pipefail
build=$(cd "$1" && pwd)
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

# The package, as `make package` makes it, and lintian.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/package/*.deb)
status=0
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || status=$?
grep -v '^running with root privileges' "$work/lintian.log" >&2 || true
[[ $status -eq 0 ]] || fail "lintian found errors or warnings in $deb"
echo "install_test: ok"
