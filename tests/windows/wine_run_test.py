#!/usr/bin/env python3
"""How wine-run reports the end of a run, against a stand-in for wine.

    wine_run_test.py WINE-RUN

WINE names the loader wine-run starts; here it is a script that acts out,
call by call, what wine does: dies before the program is mapped, maps the
program (the loader's loaddll line) and ends with a status, fails to
initialise a system DLL before the program's code runs, crashes with
wine's debugger making the status 0, reports a heap fault. No wine is
needed, so this runs with the Linux tests.

A failure of wine before the program started is explained and started once
more; nothing after the program started is ever run again, and no failure
becomes a pass.
"""

import os
import subprocess
import sys
import tempfile

# Each step is one call of the stand-in, in order.
STAND_IN = r"""#!/bin/bash
calls=$STAND_IN_DIR/calls
echo "$*" >>"$calls"
step=$(sed -n "$(wc -l <"$calls")p" "$STAND_IN_DIR/plan")
name=${1##*[/\\]}
mapped() { echo "0024:trace:loaddll:build_module Loaded L\"Z:\\\\tests\\\\$name\" at 0000000140000000: native" >&2; }
case $step in
  signal) kill -SEGV $$ ;;
  refused) echo "wine: could not connect to the server" >&2; exit 1 ;;
  status:*) mapped; printf 'out\0\xff\n'; echo "program's own words" >&2; exit "${step#status:}" ;;
  killed) mapped; kill -KILL $$ ;;
  dll-init) mapped
    echo "0548:err:module:LdrInitializeThunk \"CRYPT32.dll\" failed to initialize, aborting" >&2
    echo "0548:err:module:LdrInitializeThunk Initializing dlls for L\"Z:\\\\tests\\\\$name\" failed, status c0000142" >&2
    exit 66 ;;
  crash) mapped; echo "wine: Unhandled page fault on read access to 0000000000000000, starting debugger..." >&2; exit 0 ;;
  heap) mapped; echo "0024:warn:heap:unsafe_block_from_ptr heap 0000000000010000, block 0000000000123450: delayed freed block" >&2; exit 0 ;;
esac
"""

# plan, the status wine-run must end with, the calls of wine, what its
# stderr must say.
CASES = [
    ("a pass", ["status:0"], 0, 1, []),
    ("a failed test stands", ["status:1"], 1, 1, ["program's own words"]),
    ("wine dies before the program", ["signal", "status:0"], 0, 2,
     ["wine ended with SIGSEGV before test.exe started; starting it once more"]),
    ("a system DLL fails to initialise before the program's code", ["dll-init", "status:0"], 0, 2,
     ["CRYPT32.dll\" failed to initialize", "wine ended with status 66 before test.exe started; starting it once more"]),
    ("wine fails twice", ["refused", "refused"], 1, 2,
     ["could not connect", "wine ended with status 1 before test.exe started, the second time too"]),
    ("the program is killed", ["killed"], 137, 1, ["test.exe was ended by SIGKILL"]),
    ("a crash that wine calls 0", ["crash"], 1, 1, ["Unhandled page fault", "died of an unhandled exception"]),
    ("a heap fault", ["heap"], 1, 1, ["1 heap fault(s) while running test.exe"]),
]


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    wine_run = os.path.abspath(sys.argv[1])
    problems = []
    for label, plan, status, calls, said in CASES:
        with tempfile.TemporaryDirectory(prefix="wine-run-") as scratch:
            prefix = os.path.join(scratch, "prefix")
            os.mkdir(prefix)
            open(os.path.join(prefix, ".wine-prefix-stamp"), "w").close()
            stand_in = os.path.join(scratch, "wine")
            with open(stand_in, "w") as f:
                f.write(STAND_IN)
            os.chmod(stand_in, 0o755)
            with open(os.path.join(scratch, "plan"), "w") as f:
                f.write("\n".join(plan) + "\n")
            env = dict(os.environ, WINE=stand_in, WEATHER_WINEPREFIX=prefix, STAND_IN_DIR=scratch)
            done = subprocess.run([wine_run, "/somewhere/Test.exe", "--gtest_filter=A.B", "два слова"],
                                  env=env, capture_output=True, timeout=60)
            with open(os.path.join(scratch, "calls")) as f:
                made = f.read().splitlines()
        stderr = done.stderr.decode(errors="replace")
        if done.returncode != status:
            problems.append(f"{label}: status {done.returncode}, not {status}; stderr {stderr!r}")
        if len(made) != calls:
            problems.append(f"{label}: wine started {len(made)} times, not {calls}")
        if any(call != "/somewhere/Test.exe --gtest_filter=A.B два слова" for call in made):
            problems.append(f"{label}: wine was given {made}")
        for words in said:
            if words not in stderr:
                problems.append(f"{label}: stderr does not say {words!r}: {stderr!r}")
        if ":loaddll:" in stderr:
            problems.append(f"{label}: the loader's lines reach stderr: {stderr!r}")
        if plan[-1].startswith("status:") and done.stdout != b"out\0\xff\n":
            problems.append(f"{label}: the program's output came out as {done.stdout!r}")
        if plan == ["status:0"] and stderr != "program's own words\n":
            problems.append(f"{label}: stderr is {stderr!r}, not the program's alone")
    for p in problems:
        print("FAIL:", p, file=sys.stderr)
    if not problems:
        print(f"ok: {len(CASES)} endings of a run under wine-run")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
