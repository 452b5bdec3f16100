#!/usr/bin/env bash
# Two Gets of http-get against a chunked, cookie-setting informer: both
# succeed on one kept connection, the second carries the cookie, and the
# stored picture is the informer's picture byte for byte. Then one client for
# two host names, a missing picture, and arguments the informer refuses.
set -euo pipefail
informer=$1
http_get=$2
work=$(mktemp -d)
pid=
cleanup() {
  [[ -n "$pid" ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"$informer" --port-file "$work/port" --cookie visit=1 --chunked >/dev/null 2>"$work/log" &
pid=$!
for _ in $(seq 100); do [[ -s "$work/port" ]] && break; sleep 0.05; done
port=$(cat "$work/port")
url=http://informer.meteo-velmirsk.ru/velmirsk/4.png

"$http_get" --connect-to "informer.meteo-velmirsk.ru:80:127.0.0.1:$port" "$url" "$work/a.png" "$url" "$work/b.png" >"$work/out"
[[ $(grep -c '^ok ' "$work/out") == 2 ]] || { cat "$work/out"; exit 1; }
[[ $(grep -c '^begin ' "$work/out") == 6 ]] || { echo "expected three chunks per Get"; cat "$work/out"; exit 1; }
grep -q 'connection 0: GET /velmirsk/4.png HTTP/1.1, cookie none' "$work/log"
grep -q 'connection 0: GET /velmirsk/4.png HTTP/1.1, cookie sent' "$work/log" || { cat "$work/log"; exit 1; }
"$informer" --write "$work/expected.png" 2>/dev/null
cmp "$work/a.png" "$work/expected.png"
cmp "$work/b.png" "$work/expected.png"

# Two hosts on one client: the informer host's cookie (host-only) is not
# sent to the other host, and comes back to the informer host afterwards.
before=$(wc -l <"$work/log")
"$http_get" --connect-to "informer.meteo-velmirsk.ru:80:127.0.0.1:$port" --connect-to "other.example:80:127.0.0.1:$port" \
  "$url" "$work/d.png" http://other.example/velmirsk/4.png "$work/e.png" "$url" "$work/f.png" >"$work/out"
[[ $(grep -c '^ok ' "$work/out") == 3 ]] || { cat "$work/out"; exit 1; }
tail -n +$((before + 1)) "$work/log" >"$work/log2"
[[ $(grep -c 'cookie none' "$work/log2") == 2 ]] || { echo "the cookie went to the other host"; cat "$work/log2"; exit 1; }
[[ $(grep -c 'cookie sent' "$work/log2") == 1 ]] || { cat "$work/log2"; exit 1; }

# A missing picture: an error line, exit status 1, no file.
if "$http_get" --connect-to "informer.meteo-velmirsk.ru:80:127.0.0.1:$port" \
     http://informer.meteo-velmirsk.ru/velmirsk/5.png "$work/c.png" >"$work/out"; then exit 1; fi
grep -q '^error EIdHTTPProtocolException: HTTP/1.1 404' "$work/out"
[[ ! -e "$work/c.png" ]]

# Arguments that are no port or would break the answer's head: usage, exit 2.
for args in "--port abc" "--port 80x" "--port 70000" "--port -1" "--cookie novalue" \
            "--cookie $(printf 'a=b\r\nX-Injected: yes')" "--cookie $(printf 'a=b\001')"; do
  status=0
  # shellcheck disable=SC2086 # the option and its value are two words
  timeout 5 "$informer" ${args%% *} "${args#* }" >/dev/null 2>&1 || status=$?
  [[ $status == 2 ]] || { echo "informer $args: exit $status, expected 2"; exit 1; }
done
echo "informer and http-get agree"
