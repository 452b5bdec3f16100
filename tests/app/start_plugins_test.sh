#!/usr/bin/env bash
# start_plugins_test.sh DEMO: the program's start loads no image-format plugin
# but the one its icon needs (ICO; the About picture's JPEG reader comes with
# the window's first showing), and not the transport, which the first fetch
# opens. The demo entry runs on Qt's offscreen platform up to the main
# window's first paint under LD_DEBUG=files, whose log names every shared
# object the dynamic loader starts; the platform plugin must be among them,
# or the log would prove nothing.
set -euo pipefail
demo=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "start_plugins_test: $*" >&2; exit 1; }
mkdir -m 700 "$work/runtime"

status=0
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime" WEATHER_DEMO_FIRST_PAINT=quit \
  LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld" timeout 60 "$demo" 1 >"$work/out" 2>"$work/err" || status=$?
[[ $status -eq 0 ]] || { cat "$work/err" >&2; fail "the demo entry ended with $status"; }
grep -q '^first-paint [0-9]' "$work/out" || fail "no first paint reported: $(cat "$work/out")"

loaded=$(cat "$work"/ld.* | sed -n 's/.*calling init: //p' | sort -u)
grep -q '/platforms/libqoffscreen\.so$' <<<"$loaded" || fail "the loader's log does not show the platform plugin"
plugins=$( (grep '/imageformats/' <<<"$loaded" || true) | xargs -r -n1 basename)
unexpected=$(grep -vx -e libqico.so <<<"$plugins" || true)
[[ -z "$unexpected" ]] || fail "image-format plugins loaded at start: $(tr '\n' ' ' <<<"$unexpected")"
transport=$(grep -E '/lib(curl|ssl|gnutls|ssh2|ldap|gssapi|krb5)[^/]*\.so' <<<"$loaded" || true)
[[ -z "$transport" ]] || fail "the transport's libraries loaded at start: $(tr '\n' ' ' <<<"$transport")"
echo "start_plugins_test: ok ($(tr '\n' ' ' <<<"$plugins"))"
