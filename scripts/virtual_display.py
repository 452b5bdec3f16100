"""A virtual X display for the Python tests: scripts/virtual-display, called."""
import pathlib
import select
import subprocess
import tempfile

HELPER = pathlib.Path(__file__).resolve().parent / "virtual-display"


def start(size=None, seconds=15, spawn=subprocess.Popen):
    """Starts a display; returns (process, ":N") once it takes connections.
    Ending the process ends the display. `spawn` starts the helper, so a
    caller that tracks its children can pass its own."""
    log = tempfile.TemporaryFile()
    process = spawn([str(HELPER)] + ([size] if size else []), stdin=subprocess.DEVNULL,
                    stdout=subprocess.PIPE, stderr=log)
    ready, _, _ = select.select([process.stdout], [], [], seconds)
    number = process.stdout.readline().decode().strip() if ready else ""
    if not number:
        process.kill()
        process.wait()
        log.seek(0)
        said = log.read().decode(errors="replace").strip()
        raise RuntimeError(f"Xvfb gave no display (waited at most {seconds} s)" + (f": {said}" if said else ""))
    log.close()
    return process, f":{number}"
