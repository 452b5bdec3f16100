#!/usr/bin/env bash
# The program has no command line: arguments that Qt would take (a platform
# plugin that does not exist, a plugin folder) change nothing, and it runs
# until it is stopped, on the platform its environment names.
#   ignores_arguments_test.sh PROGRAM
set -euo pipefail
program=$1
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
status=0
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$runtime \
  timeout 3 "$program" -platform no-such-platform -platformpluginpath "$runtime" -reverse >/dev/null 2>&1 || status=$?
[[ $status == 124 ]] || { echo "the program ended with $status instead of running on"; exit 1; }
echo "arguments ignored"
