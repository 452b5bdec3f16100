#!/usr/bin/env bash
# gnome_wayland_test.sh PROGRAM: in a GNOME session on Wayland the program's
# main window is an X11 window on Xwayland that mutter frames, with its whole
# title and no minimise or maximise action, not a Wayland window with Qt's
# own decoration. mutter runs headless as the Wayland compositor of a private
# session bus and runtime folder, with Xwayland; the program starts inside it
# with the environment of a GNOME session and no QT_QPA_PLATFORM, and its
# window's properties are read on mutter's X display.
set -euo pipefail
if [[ ${1:-} == --inside ]]; then
  # Inside mutter, which gives this WAYLAND_DISPLAY and DISPLAY.
  program=$2 out=$3
  XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME "$program" >"$out.program" 2>&1 &
  pid=$!
  for _ in $(seq 200); do
    window=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Погода$' 2>/dev/null | head -n 1 || true)
    if [[ -n "$window" ]] && xprop -id "$window" _NET_FRAME_EXTENTS | grep -q ' = '; then
      LC_ALL=C.UTF-8 xprop -id "$window" _NET_FRAME_EXTENTS _NET_WM_NAME _NET_WM_ALLOWED_ACTIONS >"$out"
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  exit 0
fi

program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "gnome_wayland_test: $*" >&2; [[ -s "$work/found.program" ]] && cat "$work/found.program" >&2; exit 1; }
mkdir -m 700 "$work/runtime"

env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE -u XDG_CURRENT_DESKTOP \
  XDG_RUNTIME_DIR="$work/runtime" HOME="$work" GSETTINGS_BACKEND=memory \
  timeout 60 dbus-run-session -- mutter --wayland --headless --virtual-monitor 1024x768 --sm-disable \
  -- "$0" --inside "$program" "$work/found" >"$work/mutter.log" 2>&1 || true

[[ -s "$work/found" ]] || { tail -n 20 "$work/mutter.log" >&2; fail "no X11 window framed by mutter within 20 s"; }
properties=$(cat "$work/found")
grep -q '^_NET_FRAME_EXTENTS(CARDINAL) = 0, 0, [1-9][0-9]*, 0$' <<<"$properties" || fail "no title bar: $properties"
grep -q '^_NET_WM_NAME(UTF8_STRING) = "Погода"$' <<<"$properties" || fail "title: $properties"
actions=$(grep '^_NET_WM_ALLOWED_ACTIONS' <<<"$properties")
[[ $actions == *_NET_WM_ACTION_CLOSE* ]] || fail "no close action: $actions"
for refused in MINIMIZE MAXIMIZE_HORZ MAXIMIZE_VERT RESIZE FULLSCREEN; do
  [[ $actions != *_NET_WM_ACTION_$refused* ]] || fail "$refused allowed: $actions"
done
echo "gnome_wayland_test: ok"
