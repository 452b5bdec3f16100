#!/usr/bin/env bash
# window_title_locale_test.sh PROGRAM: the main window's WM_NAME, the title a
# window manager that knows no _NET_WM_NAME shows, reads "Погода" whatever
# locale the environment names: none at all (as `env -i` leaves it), the
# POSIX one, one that is not installed, or a UTF-8 one. Each case starts the
# program on its own virtual display with only PATH, HOME and the case's
# variables, finds the window by its process and class, and reads the
# property with xprop under C.UTF-8.
set -euo pipefail
program=$1
work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "window_title_locale_test: $*" >&2; exit 1; }
mkdir -m 700 "$work/runtime"

# One display for all the cases, which come one after the other.
source "$(dirname "$0")/../../scripts/virtual-display"
virtual_display_start || fail "the virtual display did not start"
pids+=("$virtual_display_pid")

cases=(
  ""
  "LANG=C"
  "LC_ALL=POSIX LANG=C.UTF-8"
  "LANG=xx_YY.UTF-8"
  "LC_CTYPE=C.UTF-8 LANG=C"
)
for locale in "${cases[@]}"; do
  # shellcheck disable=SC2086  # the case is a list of assignments
  env -i PATH="$PATH" HOME="$work" DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$work/runtime" $locale \
    "$program" >"$work/out" 2>&1 &
  pid=$!
  pids+=($pid)
  window=
  for _ in $(seq 200); do
    window=$(xdotool search --all --onlyvisible --pid "$pid" --class '^velmirsk-weather$' 2>/dev/null | head -n 1 || true)
    [[ -n "$window" ]] && break
    kill -0 "$pid" 2>/dev/null || { cat "$work/out" >&2; fail "[$locale] the program ended before its window showed"; }
    sleep 0.1
  done
  [[ -n "$window" ]] || fail "[$locale] no window within 20 s"
  name=$(LC_ALL=C.UTF-8 xprop -id "$window" WM_NAME)
  [[ "$name" == *' = "Погода"' ]] || fail "[${locale:-no locale}] $name"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
done
echo "window_title_locale_test: ok"
