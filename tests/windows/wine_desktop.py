"""What the Windows tests see of wine's virtual desktop on an X display.

Wine's desktop is one X window; the programs' windows are drawn inside it,
so they are found by the screen's pixels, and driven with xdotool through
the desktop window.
"""

import subprocess
import time


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.2)
    return condition()


def screen(display):
    """The root window as (width, height, RGB bytes)."""
    out = subprocess.run(["import", "-display", display, "-window", "root", "-depth", "8", "ppm:-"],
                         check=True, capture_output=True).stdout
    # P6 header: magic, width, height, maxval, each followed by whitespace.
    fields = out.split(maxsplit=4)
    return int(fields[1]), int(fields[2]), fields[4]


def pixel(width, data, x, y):
    at = 3 * (y * width + x)
    return data[at:at + 3]


def window_in_middle(display):
    """Whether a window covers the screen's middle, where the program
    centres its main window (the desktop's corner shows its background)."""
    width, height, data = screen(display)
    return pixel(width, data, width // 2, height // 2) != pixel(width, data, 2, 2)


def xdotool(env, *args):
    return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True)


def desktop(env):
    """The X window of wine's desktop, or None."""
    found = xdotool(env, "search", "--onlyvisible", "--name", "Wine desktop").stdout.split()
    return found[0] if found else None


def close_active_window(env):
    """Alt+F4 to the window that has the focus on wine's desktop."""
    xdotool(env, "windowfocus", "--sync", desktop(env) or "")
    xdotool(env, "key", "alt+F4")


def stop(program):
    """Ends a program started through wine-run, which hands a terminate on
    to wine (a kill would leave wine's process running on its own)."""
    if program.poll() is None:
        program.terminate()
        try:
            program.wait(10)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
