"""Real windows for the glass benchmark: an X display (Xvfb when there is none), finding and placing
the programs' windows, and glass-probe (bench/screenprobe), which reads the frame stamp off the X
screen and presses keys through XTest."""

import os
import subprocess
import sys
import threading
import time

# Three windows of the design size side by side: the client, ffplay at its best, ffplay's defaults.
SCREEN = (4 * 1280, 720)


class Display:
    """$DISPLAY when set (and not told to start one), else an Xvfb of SCREEN at 24 bits started here."""

    def __init__(self, own=False):
        self.proc = None
        if os.environ.get("DISPLAY") and not own:
            self.name = os.environ["DISPLAY"]
            return
        read, write = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp",
             "-noreset"], pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        if not number.strip():
            self.stop()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number.decode().strip()

    def env(self, **extra):
        return dict(os.environ, DISPLAY=self.name, **extra)

    def stop(self):
        if self.proc:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
            self.proc = None


def _run(display, *args):
    return subprocess.run(list(args), env=display.env(), capture_output=True, text=True, timeout=10).stdout


def geometry(display, win):
    """(x, y, w, h) of a window's inside on the root window."""
    g = {}
    for line in _run(display, "xwininfo", "-id", str(win)).splitlines():
        k, _, v = line.strip().partition(":")
        g[k] = v.strip()
    try:
        return (int(g["Absolute upper-left X"]), int(g["Absolute upper-left Y"]), int(g["Width"]), int(g["Height"]))
    except (KeyError, ValueError):
        return None


def find_window(display, pid, proc=None, timeout=30):
    """The visible window of a process, at least 640 wide (not a hidden helper window)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if proc is not None and proc.poll() is not None:
            raise RuntimeError(f"process {pid} ended before it showed a window")
        for w in _run(display, "xdotool", "search", "--onlyvisible", "--pid", str(pid)).split():
            g = geometry(display, w)
            if g and g[2] >= 640:
                return int(w)
        time.sleep(0.1)
    raise RuntimeError(f"process {pid} showed no window in {timeout} s")


def place_window(display, win, x, y, timeout=10):
    """Moves a window's inside to (x, y) of the root window; its geometry once there."""
    deadline = time.monotonic() + timeout
    g = geometry(display, win)
    while g and (g[0], g[1]) != (x, y) and time.monotonic() < deadline:
        _run(display, "xdotool", "windowmove", str(win), str(x), str(y))
        time.sleep(0.1)
        g = geometry(display, win)
    if not g or (g[0], g[1]) != (x, y):
        raise RuntimeError(f"window {win} did not move to {x},{y} (it is at {g})")
    return g


class ScreenProbe:
    """glass-probe watching the stamp of named windows. `seen[name]`: (before_us, after_us, capture_us,
    pad1, pad2, flash) for each stamp that appeared; `keys`: (keysym, down, at_us) of the presses it made;
    `grabs[name]`: (grabs, seconds, gap p50 µs, gap p99 µs)."""

    def __init__(self, binary, display, windows, rate=850):
        args = [binary, "screen", "--rate", str(rate)] + [f"{n}={x},{y},{w},{h}" for n, (x, y, w, h) in windows.items()]
        self.proc = subprocess.Popen(args, env=display.env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, bufsize=1)
        self.seen = {n: [] for n in windows}
        self.keys, self.grabs = [], {}
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.proc.stdout:
            f = line.strip().split(",")
            try:
                if f[0] == "S" and len(f) == 8:
                    self.seen.setdefault(f[1], []).append(tuple(int(x) for x in f[2:]))
                elif f[0] == "K" and len(f) == 4:
                    self.keys.append((f[1], f[2] == "1", int(f[3])))
                elif f[0] == "G" and len(f) == 6:
                    self.grabs[f[1]] = (int(f[2]), float(f[3]), int(f[4]), int(f[5]))
            except ValueError:
                print(f"glass: probe said {line.strip()!r}", file=sys.stderr)

    def _send(self, text):
        try:
            self.proc.stdin.write(text + "\n")
            self.proc.stdin.flush()
        except (BrokenPipeError, ValueError):
            raise RuntimeError("glass-probe ended")

    def focus(self, win):
        self._send(f"focus {win}")

    def key(self, keysym, down):
        self._send(f"key {keysym} {'down' if down else 'up'}")

    def stop(self):
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        self._reader.join(10)
        return self


def appearances(seen, begin, end):
    """(at_us, capture_us, error_us, pad1, pad2, flash) per appearance between begin and end: the middle
    of the interval it appeared in, and half that interval (the probe's error bound)."""
    out = []
    for before, after, capture, p1, p2, flash in seen:
        at = (before + after) // 2
        if begin <= at <= end:
            out.append((at, capture, (after - before) // 2, p1, p2, flash))
    return out


def photons(keys, shown, slot=0, keysym="d"):
    """ms from each press or release of `keysym` to the first appearance on screen of a pad sequence of
    that fighter other than the one shown before it, if it comes before the next such key event."""
    events = sorted(at for sym, _, at in keys if sym == keysym)
    out = []
    for i, at in enumerate(events):
        until = events[i + 1] if i + 1 < len(events) else float("inf")
        before = [a for a in shown if a[0] < at]
        if not before:
            continue
        old = before[-1][3 + slot]
        for a in shown:
            if a[0] > at and a[3 + slot] != old:
                if a[0] < until:
                    out.append((a[0] - at) / 1000)
                break
    return out
