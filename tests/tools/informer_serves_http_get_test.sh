#!/usr/bin/env bash
# Two Gets of http-get against a chunked, cookie-setting informer: both
# succeed on one kept connection, the second carries the cookie, and the
# stored picture is the informer's picture byte for byte. Then one client for
# two host names, a missing picture, a client that sends and never reads,
# and arguments the informer refuses.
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

# A client that sends 2000 requests at once and reads nothing for a while:
# the informer stops answering while its answers wait (they would otherwise
# pile up in its memory, 8 KB for every 40 bytes sent), and once the client
# reads, every answer comes, whole and in order.
before=$(wc -l <"$work/log")
python3 - "$port" "$work/log" "$before" <<'PY'
import socket, sys, time
port, log, before = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
count = 2000
client = socket.socket()
client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
client.connect(("127.0.0.1", port))
client.sendall(b"GET /velmirsk/4.png HTTP/1.1\r\nHost: informer.meteo-velmirsk.ru\r\nCookie: visit=1\r\n\r\n" * count)
# The informer logs each request it answers; wait until it stops (10 s at most).
answered = -1
for _ in range(10):
    time.sleep(1)
    now = sum(1 for _ in open(log)) - before
    if now == answered:
        break
    answered = now
if answered >= count // 2:
    sys.exit(f"{answered} of {count} requests answered while the client read nothing")
data = b""
def more():
    global data
    received = client.recv(1 << 20)
    if not received:
        sys.exit(f"the connection ended after {answers} answers")
    data += received
def take(n):  # the next n bytes of the stream
    global data
    while len(data) < n:
        more()
    piece, data = data[:n], data[n:]
    return piece
def line():
    global data
    while b"\r\n" not in data:
        more()
    text, data = data.split(b"\r\n", 1)
    return text
answers = 0
while answers < count:
    status = line()
    if status != b"HTTP/1.1 200 OK":
        sys.exit(f"answer {answers}: {status[:40]!r}")
    while line():
        pass
    while (size := int(line(), 16)) > 0:  # the informer's chunks
        take(size + 2)
    take(2)
    answers += 1
PY

# Arguments that are no port or would break the answer's head: usage, exit 2.
for args in "--port abc" "--port 80x" "--port 70000" "--port -1" "--cookie novalue" \
            "--cookie $(printf 'a=b\r\nX-Injected: yes')" "--cookie $(printf 'a=b\001')"; do
  status=0
  # shellcheck disable=SC2086 # the option and its value are two words
  timeout 5 "$informer" ${args%% *} "${args#* }" >/dev/null 2>&1 || status=$?
  [[ $status == 2 ]] || { echo "informer $args: exit $status, expected 2"; exit 1; }
done
echo "informer and http-get agree"
