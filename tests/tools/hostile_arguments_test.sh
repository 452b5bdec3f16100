#!/usr/bin/env bash
# Each tool given what a user or a script may give it by mistake: wrong
# arguments get the usage on stderr and exit 2; an input that is no regular
# file and an output that cannot be written get one error line and exit 1,
# at once; a failed write leaves the file that was there whole, with nothing
# beside it; a name is never echoed with its control bytes.
set -euo pipefail
declare -A tool_path=([pngdump]=$1 [http-get]=$2 [iconmaker]=$3 [aboutpicture]=$4 [informer]=$5)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run EXPECTED_STATUS COMMAND...: runs it for at most 20 s, keeping its
# output in out and err.
run() {
  local expected=$1 status=0
  shift
  timeout 20 "$@" >out 2>err </dev/null || status=$?
  [[ $status == "$expected" ]] || { fail "$* exited $status, expected $expected"; cat err; return 1; }
}

"${tool_path[informer]}" --write picture.png
mkdir directory.png
mkfifo fifo.png
ln -s /dev/zero zero.png

# Wrong arguments: the usage, exit 2, and no file made of an option's name.
while IFS='|' read -r tool args; do
  # shellcheck disable=SC2086 # the arguments are words
  run 2 "${tool_path[$tool]}" $args || continue
  grep -q '^usage: \|^iconmaker: the side' err || fail "$tool $args: no usage line"
done <<'CASES'
pngdump|
pngdump|--help
pngdump|picture.png picture.png
pngdump|--repeat 0 picture.png
pngdump|--repeat 99999999999999999999 picture.png
pngdump|--repeat +5 picture.png
pngdump|--draw 00ff00 picture.png
pngdump|--draw 00ff00 out.bmp --stretch 4294967297 1 picture.png
http-get|
http-get|--help
http-get|http://informer.meteo-velmirsk.ru/velmirsk/4.png
http-get|--connect-to informer.meteo-velmirsk.ru:80:10.0.0.1:80 http://informer.meteo-velmirsk.ru/ out.png
iconmaker|
iconmaker|--help
iconmaker|one.ico two.png three
iconmaker|-platform xcb one.ico
iconmaker|--png 4 small.png
aboutpicture|
aboutpicture|--help
aboutpicture|one.jpg two.png three
aboutpicture|-platform xcb one.jpg
informer|--help
informer|--port-file
CASES
for made in --help -platform one.ico two.png one.jpg small.png out.bmp; do
  [[ ! -e "$made" ]] || fail "a wrong command line made $made"
done

# Inputs that are no regular files: refused at once, not waited on.
for input in directory.png fifo.png zero.png; do
  run 1 "${tool_path[pngdump]}" "$input" || continue
  grep -Eq '^error EFOpenError: .*(Is a directory|Not a regular file)' out || fail "pngdump $input: $(cat out)"
done

# Outputs that cannot be written, with an option-looking or control-byte name
# echoed printably: an error line, exit 1. The informer does not serve when
# its port file cannot be written, as whoever waits for that file would wait
# in vain.
bad=$(printf 'missing/\033[2Jname')
while IFS='|' read -r tool args; do
  # shellcheck disable=SC2086 # the arguments are words
  run 1 "${tool_path[$tool]}" ${args//BAD/$bad} || continue
  grep -q 'cannot write\|Cannot create' out err || fail "$tool $args: no error line"
  if grep -q $'\033' out err; then fail "$tool $args: a control byte echoed"; fi
  grep -q 'missing/\\x1B\[2Jname\|directory.png' out err || fail "$tool $args: the name not shown: $(cat out err)"
done <<'CASES'
pngdump|--bmp BAD picture.png
pngdump|--bmp directory.png picture.png
pngdump|--draw 00ff00 BAD picture.png
iconmaker|BAD
iconmaker|directory.png
iconmaker|--png 32 BAD
aboutpicture|BAD
aboutpicture|one.jpg directory.png
informer|--write BAD
informer|--port-file BAD
CASES
rm -f one.jpg

# A write that fails half-way (a 1 KiB file-size limit stands in for a full
# disk; the signal it raises is ignored, so the write fails instead): the old
# file stays whole and no partial file is left beside it.
while IFS='|' read -r tool args; do
  echo "the user's own file" >kept
  status=0
  # shellcheck disable=SC2086 # the arguments are words
  (trap '' XFSZ; ulimit -f 1; exec timeout 20 "${tool_path[$tool]}" $args) >out 2>err </dev/null || status=$?
  [[ $status == 1 ]] || fail "$tool $args with a full disk: exit $status, expected 1"
  [[ $(cat kept) == "the user's own file" ]] || fail "$tool $args with a full disk: the old file lost"
  leftovers=$(ls -A | grep -v -x -e kept -e out -e err -e picture.png -e directory.png -e fifo.png -e zero.png || true)
  [[ -z "$leftovers" ]] || { fail "$tool $args with a full disk left $leftovers"; rm -f $leftovers; }
done <<'CASES'
pngdump|--bmp kept picture.png
pngdump|--draw 00ff00 kept picture.png
iconmaker|kept
iconmaker|--png 256 kept
aboutpicture|kept
informer|--write kept
CASES

[[ $failures == 0 ]] || { echo "$failures failures"; exit 1; }
echo "every tool refused what it was not to take"
