"""The glass-to-glass benchmark's runner (started by bench/glass).

Every figure comes from real processes on loopback: arena-sim with its bots and nginx, arena-client
driven by --script on the real screens, writing --latency-log, and ffplay and ffmpeg on the same RTMP
stream as peers. The simulator stamps each frame with its capture time and each fighter's last
applied pad sequence (formats/FrameStamp.h). In real windows (the default part; an Xvfb is started
when there is no display) the client and ffplay each show the stream in their own window at the same
time and glass-probe (bench/screenprobe) reads the stamps off the X screen and presses the keys;
headless, the client logs per presented picture the stamp it read back and its own times
(docs/automation.md). Times are the machine's monotonic clock in microseconds in every process.
"""

import argparse
import json
import os
import queue
import random
import re
import shutil
import subprocess
import sys
import threading
import time
import urllib.request

import glass_window as gw

KEY_ENTER, KEY_BACK, KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN = 35, 6, 26, 27, 28, 29
KEY_D, KEY_S = 127, 142  # the battle screen walks right on D and blocks on S (down)
# Battle presses: each pad change comes after a wait drawn evenly from this range (seconds). It spans
# several of the game's 1/30 s ticks, so presses land at every phase of the tick, as a player's do.
PRESS_WAIT = (0.1, 0.2)
CLK_TCK = os.sysconf("SC_CLK_TCK")


def now_us():
    return time.monotonic_ns() // 1000


def percentile(values, p):
    """Nearest rank, as the client's overlay computes it; None for no values."""
    if not values:
        return None
    v = sorted(values)
    rank = max(1, -(-len(v) * p // 100))  # ceil
    return v[min(int(rank), len(v)) - 1]


# --- Processes ----------------------------------------------------------------------------------

class Proc:
    """CPU and memory of a running process, from /proc."""

    def __init__(self, pid):
        self.pid = pid

    def cpu_ticks(self):
        try:
            with open(f"/proc/{self.pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return int(fields[11]) + int(fields[12])  # utime, stime
        except (OSError, IndexError, ValueError):
            return None

    def rss_mb(self):
        try:
            with open(f"/proc/{self.pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1]) / 1024.0
        except OSError:
            pass
        return None


class Usage:
    """CPU share of one core and RSS of a process between begin() and end()."""

    def __init__(self, proc):
        self.proc, self.rss, self.t0, self.c0, self.cpu_pct = proc, [], None, None, None
        self._stop = threading.Event()
        self._thread = None

    def begin(self):
        self.t0, self.c0 = time.monotonic(), self.proc.cpu_ticks()
        self._thread = threading.Thread(target=self._sample, daemon=True)
        self._thread.start()

    def _sample(self):
        while not self._stop.wait(0.25):
            r = self.proc.rss_mb()
            if r is not None:
                self.rss.append(r)

    def end(self):
        c1, t1 = self.proc.cpu_ticks(), time.monotonic()
        self._stop.set()
        if self._thread:
            self._thread.join()
        if self.c0 is not None and c1 is not None and t1 > self.t0:
            self.cpu_pct = 100.0 * (c1 - self.c0) / CLK_TCK / (t1 - self.t0)
        return self

    def rss_median(self):
        return percentile(self.rss, 50)


class Sim:
    def __init__(self, build, out):
        self.out = out
        self.proc = subprocess.Popen(
            [os.path.join(build, "bin", "arena-sim"), "--port-base", "0", "--bots", "4", "--countdown", "2",
             "--log", os.path.join(out, "arena-sim.log")],
            stdout=subprocess.PIPE, text=True)
        self.api = self.rtmp = None
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and not (self.api and self.rtmp):
            line = self.proc.stdout.readline()
            if not line:
                break
            if line.startswith("web api: "):
                self.api = line.split(": ", 1)[1].strip()
            elif line.startswith("rtmp: "):
                self.rtmp = line.split(": ", 1)[1].strip()
        if not (self.api and self.rtmp):
            self.stop()
            sys.exit("glass: arena-sim did not report its web API and RTMP server")
        self.base = self.api.rsplit("/api", 1)[0]
        threading.Thread(target=self.proc.stdout.read, daemon=True).start()

    def post(self, route, body):
        req = urllib.request.Request(self.base + "/control/" + route, data=json.dumps(body).encode(),
                                     headers={"Content-Type": "application/json"}, method="POST")
        with urllib.request.urlopen(req, timeout=10) as r:
            return json.loads(r.read())

    def get(self, route):
        with urllib.request.urlopen(self.base + "/control/" + route, timeout=10) as r:
            return json.loads(r.read())

    def transports(self, device):
        """The transports ("tcp"/"udp") of the game sessions the device's account opened, in order, as
        the simulator's game server logged them."""
        ids = [a.get("id") for a in self.get("state").get("accounts", []) if a.get("device_id") == device]
        if not ids:
            return []
        mark = f"game server: user {ids[0]} is P"
        try:
            with open(os.path.join(self.out, "arena-sim.log")) as f:
                return [line.rstrip().rsplit(", ", 1)[1].rstrip(")") for line in f if mark in line]
        except (OSError, IndexError):
            return []

    def live_url(self, arena):
        return f"{self.rtmp.rstrip('/')}/arena{arena}"  # the line names the application: rtmp://HOST:PORT/live

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(20)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def client_renderer(client, timeout=10):
    """The SDL renderer the client's window logged ("GLView: renderer NAME"), or None."""
    path = os.path.join(client.bench.out, f"client-{client.name}.out")
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with open(path, errors="replace") as f:
                m = re.search(r"GLView: renderer (\S+)", f.read())
            if m:
                return m.group(1)
        except OSError:
            pass
        time.sleep(0.05)
    return None


class Client:
    """One arena-client run with its script, latency log and sync points (dump files)."""

    def __init__(self, bench, name, script, device, display=None):
        self.bench, self.name = bench, name
        out = bench.out
        self.log = os.path.join(out, f"latency-{name}.csv")
        self.script = os.path.join(out, f"{name}.script")
        data = os.path.join(out, f"data-{device}")
        os.makedirs(data, exist_ok=True)
        with open(self.script, "w") as f:
            f.write("\n".join(script) + "\nquit\n")
        self.proc = subprocess.Popen(
            [os.path.join(bench.build, "bin", "arena-client"), "--api", bench.sim.api,
             "--analytics", bench.sim.base + "/collect", "--data", data, "--device-id", device,
             "--script", self.script, "--latency-log", self.log] + ([] if display else ["--headless"]),
            stdout=open(os.path.join(out, f"client-{name}.out"), "w"), stderr=subprocess.STDOUT,
            env=display.env(SDL_AUDIODRIVER="dummy") if display else None)
        self.usage = Proc(self.proc.pid)

    def sync_path(self, point):
        return os.path.join(self.bench.out, f"sync-{self.name}-{point}.json")

    def wait_sync(self, point, timeout=90):
        path = self.sync_path(point)
        deadline = time.monotonic() + timeout
        while not os.path.exists(path):
            if self.proc.poll() is not None:
                raise RuntimeError(f"client {self.name} ended (status {self.proc.returncode}) before {point}")
            if time.monotonic() > deadline:
                raise RuntimeError(f"client {self.name} did not reach {point}")
            time.sleep(0.02)
        return now_us()

    def finish(self, timeout=120):
        try:
            status = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            status = "killed"
        if status != 0:
            print(f"glass: client {self.name} ended with {status} (see client-{self.name}.out)", file=sys.stderr)
        return self.read_log()

    def read_log(self):
        lines, marks = [], []
        try:
            with open(self.log) as f:
                next(f, None)
                for line in f:
                    if line.startswith("#"):
                        name, at = line[1:].strip().split(",")
                        marks.append((name, int(at)))
                        continue
                    v = [int(x) for x in line.strip().split(",")]
                    if len(v) == 9:
                        lines.append(dict(zip(("capture", "received", "decoded", "handed", "drawn",
                                               "presented", "pad_seq", "pad_sent", "frame"), v)))
        except OSError:
            pass
        return lines, marks


# --- The scripts: the roads through the screens -----------------------------------------------------

def to_live():
    """Launch to the arena live screen of arena 101 (the first card of the open game, focused)."""
    return ["scene CArenaMainScene 60", "wait 0.5", f"key {KEY_ENTER}", "scene CRegionScene 20",
            "until item_regionlay_0 20", "wait 0.5", f"key {KEY_ENTER}", "scene CArenaLiveSsfivScene 30",
            "until sprite_arenalive_video 30"]


def set_protocol(udp):
    """On the main screen: settings, the protocol wheel to UDP (up: the next item) or TCP (down, to
    the first; bounces when there), back."""
    turn = KEY_UP if udp else KEY_DOWN
    return ["scene CArenaMainScene 60", "wait 0.5", f"key {KEY_DOWN}", "wait 0.3", f"key {KEY_ENTER}",
            "scene SetScene 20", "wait 0.3", f"key {KEY_RIGHT}", f"key {KEY_RIGHT}", "wait 0.2", f"key {turn}",
            f"key {turn}", "wait 0.3", f"key {KEY_BACK}", "scene CArenaMainScene 20", "wait 0.3", f"key {KEY_UP}",
            "wait 0.5"]


class Bench:
    def __init__(self, args):
        self.build, self.out, self.seconds = args.build, os.path.abspath(args.out), args.seconds
        self.probe = os.path.join(self.build, "bin", "glass-probe")
        self.seed = args.seed
        os.makedirs(self.out, exist_ok=True)
        for f in os.listdir(self.out):
            if f.startswith(("sync-", "data-", "latency-")):
                p = os.path.join(self.out, f)
                shutil.rmtree(p) if os.path.isdir(p) else os.remove(p)
        self.sim = Sim(self.build, self.out)
        self.samples = {}   # figure -> [ms]
        self.display, self.own_display = None, args.xvfb
        self.probe_rates = {}  # window -> [(grabs a second, gap p50 ms, gap p99 ms)] per probe run
        self.figures = {}   # glass.json key -> value

    def add(self, figure, values_ms):
        self.samples.setdefault(figure, []).extend(values_ms)

    # Idle: the main screen, nothing moving.
    def idle(self):
        c = self.client_with("idle", "glass-idle", lambda sync: [
            "scene CArenaMainScene 60", "wait 2", sync("begin"), "wait 6", sync("end")])
        c.wait_sync("begin")
        w = Usage(c.usage)
        w.begin()
        c.wait_sync("end")
        w.end()
        c.finish()
        self.figures["idle_cpu_pct"] = w.cpu_pct

    def client_with(self, name, device, build_script, display=None):
        """A client whose script is made knowing its own sync paths (in a window on `display`)."""
        sync_path = lambda point: os.path.join(self.out, f"sync-{name}-{point}.json")
        return Client(self, name, build_script(lambda point: f"dump {sync_path(point)}"), device, display)

    def check_transport(self, device, udp):
        """Fails unless the device's last game session used the transport the phase is named after."""
        want = "udp" if udp else "tcp"
        used = self.sim.transports(device)
        if not used or used[-1] != want:
            raise RuntimeError(f"the {want.upper()} battle of {device} ran over "
                               f"{used[-1].upper() if used else 'no game session'} (the simulator's log)")

    # Watching: the live screen of arena 101; the tuned FFmpeg reader and ffplay on the same stream
    # meanwhile, so that ffplay's cost is taken over the same seconds of the same pictures, on a machine
    # as loaded as it was for the client.
    def watch(self):
        s = self.seconds
        c = self.client_with("watch", "glass-watch",
                             lambda sync: to_live() + ["wait 3", sync("begin"), f"wait {s}", sync("end")])
        peer = FfmpegPeer(self.sim.live_url(101), self.probe)
        player = Ffplay(self.sim.live_url(101))
        try:
            begin = c.wait_sync("begin")
            w, fw = Usage(c.usage), Usage(Proc(player.proc.pid))
            w.begin()
            fw.begin()
            end = c.wait_sync("end", timeout=s + 60)
            w.end()
            fw.end()
        finally:
            player.stop()
        self.figures.update(ffplay_cpu_pct=fw.cpu_pct, ffplay_rss_mb=fw.rss_median())
        lines, _ = c.finish()
        peer_samples = peer.stop(begin, end)
        spectator = [(l["presented"] - l["capture"]) / 1000 for l in lines
                     if l["capture"] > 0 and begin <= l["presented"] <= end]
        self.add("spectator", spectator)
        self.add("peer_ffmpeg", peer_samples)
        frames = [l["frame"] / 1000 for l in lines if begin <= l["presented"] <= end and l["frame"] > 0]
        self.add("frame_watch", frames)
        self.figures.update(client_cpu_watch_pct=w.cpu_pct, client_rss_watch_mb=w.rss_median())

    # --- In real windows: what a user's screen shows, read off the X screen by glass-probe --------------

    def window_display(self):
        if self.display is None:
            self.display = gw.Display(own=self.own_display)
            print(f"glass: windows on display {self.display.name}"
                  + (" (Xvfb started here)" if self.display.proc else ""), file=sys.stderr)
        return self.display

    def client_window(self, c):
        """The client's window, moved to the screen's top left; its geometry."""
        d = self.window_display()
        win = gw.find_window(d, c.proc.pid, c.proc)
        return win, gw.place_window(d, win, 0, 0)

    def note_probe(self, probe, names):
        for n in names:
            if n in probe.grabs:
                grabs, secs, p50, p99 = probe.grabs[n]
                self.probe_rates.setdefault(n, []).append((grabs / secs if secs else 0, p50 / 1000, p99 / 1000))

    def add_appearances(self, figure, shown):
        self.add(figure, [(at - capture) / 1000 for at, capture, *_ in shown])
        self.add("probe_error", [err / 1000 for _, _, err, *_ in shown])

    # Watching in windows: the client, ffplay at its best and ffplay with its defaults, each in its own
    # window on the same stream at the same time; the probe reads every window's stamp off the screen.
    def window_watch(self):
        d, s = self.window_display(), self.seconds
        url = self.sim.live_url(101)
        c = self.client_with("win-watch", "glass-win-watch",
                             lambda sync: to_live() + ["wait 3", sync("begin"), f"wait {s}", sync("end")], display=d)
        probe = None
        players = {}
        try:
            windows = {"client": self.client_window(c)[1]}
            # ffplay as users run it (SDL picks its renderer), and, where the client drew in software
            # because the machine has no GPU, ffplay at its best on that same renderer.
            renderer = client_renderer(c)
            self.figures["window_client_renderer"] = renderer
            players = {"ffplay_best": Ffplay(url, d, 1280, FFPLAY_BEST), "ffplay_default": Ffplay(url, d, 2560)}
            if renderer == "software":
                players["ffplay_best_same_renderer"] = Ffplay(url, d, 3840, FFPLAY_BEST, SOFTWARE_FRAMEBUFFER)
            for i, (n, p) in enumerate(players.items()):
                win = gw.find_window(d, p.proc.pid, p.proc)
                windows[n] = gw.place_window(d, win, 1280 * (i + 1), 0)
            probe = gw.ScreenProbe(self.probe, d, windows)
            begin = c.wait_sync("begin")
            usage = {"client": Usage(c.usage)}
            usage.update({n: Usage(Proc(p.proc.pid)) for n, p in players.items()})
            for u in usage.values():
                u.begin()
            end = c.wait_sync("end", timeout=s + 60)
            for u in usage.values():
                u.end()
        finally:
            if probe:
                probe.stop()
            for p in players.values():
                p.stop()
        lines, _ = c.finish()
        self.note_probe(probe, windows)
        shown = gw.appearances(probe.seen["client"], begin, end)
        self.add_appearances("window_spectator", shown)
        # The probe against the client's own account: each picture's time on the X screen minus the
        # time the client says it presented it (the client read its stamp back before presenting).
        presented = {l["capture"]: l["presented"] for l in lines if l["capture"] > 0}
        self.add("window_present_to_screen", [(at - presented[capture]) / 1000 for at, capture, *_ in shown
                                              if capture in presented])
        for n in players:
            self.add_appearances(f"window_{n}", gw.appearances(probe.seen[n], begin, end))
        f = self.figures
        f.update(window_cpu_watch_pct=usage["client"].cpu_pct, window_rss_watch_mb=usage["client"].rss_median(),
                 window_ffplay_cpu_pct=usage["ffplay_best"].cpu_pct,
                 window_ffplay_rss_mb=usage["ffplay_best"].rss_median(),
                 window_ffplay_default_cpu_pct=usage["ffplay_default"].cpu_pct,
                 window_ffplay_default_rss_mb=usage["ffplay_default"].rss_median())
        if "ffplay_best_same_renderer" in usage:
            f.update(window_ffplay_same_renderer_cpu_pct=usage["ffplay_best_same_renderer"].cpu_pct,
                     window_ffplay_same_renderer_rss_mb=usage["ffplay_best_same_renderer"].rss_median())

    # Playing in a window: called as P1 as in the headless battle, but the probe holds S and presses
    # D as X key events into the client's window, and sees on the screen when the picture first shows
    # a new pad sequence of P1 after each press or release.
    def window_battle(self, udp):
        d, s = self.window_display(), self.seconds
        name = "udp" if udp else "tcp"
        device = f"glass-win-{name}"
        rng = random.Random(f"{self.seed}-win-{name}")
        c = self.client_with(f"win-{name}", device, lambda sync: set_protocol(udp) + to_live() + [
            "wait 2", sync("live"), "scene CArenaBattleSsfivScene 60", "wait 4", sync("begin"), f"wait {s}",
            sync("end"), "scene CArenaLiveSsfivScene 60", "wait 1"], display=d)
        probe = None
        try:
            win, geo = self.client_window(c)
            probe = gw.ScreenProbe(self.probe, d, {"client": geo})
            c.wait_sync("live")
            self.sim.post("battle", {"arena_id": 101, "fighters": [{"device_id": device}]})
            begin = c.wait_sync("begin")
            usage = Usage(c.usage)
            usage.begin()
            probe.focus(win)
            probe.key("s", True)
            down, stop_at = False, begin + (s - 0.3) * 1e6
            while now_us() + PRESS_WAIT[1] * 1e6 < stop_at:
                time.sleep(rng.uniform(*PRESS_WAIT))
                down = not down
                probe.key("d", down)
            if down:
                probe.key("d", False)
            time.sleep(0.15)
            probe.key("s", False)
            end = c.wait_sync("end", timeout=s + 60)
            usage.end()
        finally:
            if probe:
                probe.stop()
        self.sim.post("end_battle", {"arena_id": 101, "winner": 0, "text": "bench"})
        c.finish()
        self.check_transport(device, udp)
        self.note_probe(probe, ["client"])
        shown = gw.appearances(probe.seen["client"], begin, end)
        self.add(f"window_battle_{name}", gw.photons(probe.keys, shown))
        self.add("probe_error", [err / 1000 for _, _, err, *_ in shown])
        self.figures[f"window_cpu_play_{name}_pct"] = usage.cpu_pct
        self.figures[f"window_rss_play_{name}_mb"] = usage.rss_median()

    # Sound and picture in a window: the simulator's sound-and-picture check puts a tone burst with a
    # flash into the fight every 1.33 s. The probe sees each flash on the client's screen; the client's
    # log says when each burst's start was heard (its audio output's own account of when a sample is
    # played) and when it was handed to the audio output.
    def window_av(self):
        d, s = self.window_display(), self.seconds
        if not self.set_sync_check(True):
            raise RuntimeError("the simulator has no sound-and-picture check (/control/sync_check)")
        probe = None
        try:
            c = self.client_with("win-av", "glass-win-av",
                                 lambda sync: to_live() + ["wait 3", sync("begin"), f"wait {s}", sync("end")], display=d)
            try:
                probe = gw.ScreenProbe(self.probe, d, {"client": self.client_window(c)[1]})
                begin = c.wait_sync("begin")
                end = c.wait_sync("end", timeout=s + 60)
            finally:
                if probe:
                    probe.stop()
            _, marks = c.finish()
        finally:
            self.set_sync_check(False)
        self.note_probe(probe, ["client"])
        flashes = [a[0] for a in gw.appearances(probe.seen["client"], begin, end) if a[5]]
        played = sorted(at for n, at in marks if n == "audio_played")
        written = sorted(at for n, at in marks if n == "audio_written")
        offsets = []
        for at in flashes:  # the burst heard nearest each flash seen, within a third of the period
            near = [p for p in played if abs(p - at) < 400000]
            if near:
                offsets.append((min(near, key=lambda p: abs(p - at)) - at) / 1000)
        latency = []
        for p in (p for p in played if begin <= p <= end):  # the start handed over last before it was heard
            handed = [w for w in written if p - 500000 < w <= p]
            if handed:
                latency.append((p - handed[-1]) / 1000)
        self.add("av_offset", offsets)
        self.add("audio_output_latency", latency)
        short = len([at for n, at in marks if n == "audio_short" and begin <= at <= end])
        self.figures.update(av_flashes_seen=len(flashes), av_bursts_heard=len([p for p in played if begin <= p <= end]),
                            audio_short_buffers=short)
        if flashes and not offsets:
            raise RuntimeError(f"{len(flashes)} flashes seen on screen but no tone burst heard near any")

    def set_sync_check(self, on):
        try:
            return self.sim.post("sync_check", {"on": on}).get("on") == on
        except OSError:
            return False

    # ffplay alone on the same stream, for its cost when the watching part did not run beside it.
    def ffplay(self):
        if self.figures.get("ffplay_cpu_pct") is not None:
            return  # measured beside the client while watching
        player = Ffplay(self.sim.live_url(101))
        try:
            time.sleep(4)  # joined and playing
            w = Usage(Proc(player.proc.pid))
            w.begin()
            time.sleep(self.seconds)
            w.end()
        finally:
            player.stop()
        self.figures.update(ffplay_cpu_pct=w.cpu_pct, ffplay_rss_mb=w.rss_median())

    # Live start: entering the live screen -> the first presented picture, over repeated entries.
    # One client per mode enters arena 101's live screen, waits for the picture, leaves for the arena
    # list and enters again, with random pauses so that the entries fall at every phase of the 1 s
    # GOP (a fixed rhythm could lock onto it). The first entry of each client is a fresh one.
    # Measured twice: with the simulator's fast start (a key frame for each new viewer) and without.
    def live_start(self):
        self.live_start_breakdown = {}
        for mode, on in (("nofast", False), ("fast", True)):
            if not self.set_fast_start(on):
                if on:
                    break  # a simulator without fast start: only the plain entries are measured
                print("glass: the simulator has no fast start switch; measuring it as it is", file=sys.stderr)
            try:
                entries = self.live_entries(f"start-{mode}", f"glass-start-{mode}", self.live_count)
            finally:
                self.set_fast_start(True)
            # The figure is the first presented picture. Entering slides the screen in for 0.5 s, and
            # while it moves the stamp cannot be read back, so "_settled" (the first picture whose
            # stamp reads) is reported beside it: it cannot come before the slide's end.
            figure = "live_start" if on else "live_start_nofast"
            self.add(figure, [e["presented"] for e in entries if e.get("presented") is not None])
            self.add(figure + "_settled", [e["readable"] for e in entries if e.get("readable") is not None])
            if entries and entries[0].get("presented") is not None:
                self.figures.setdefault("live_start_fresh_client_ms", {})[mode] = entries[0]["presented"]
            self.live_start_breakdown[mode] = {
                step: percentile([e[step] for e in entries if e.get(step) is not None], 50)
                for step in LIVE_STEPS}

    def set_fast_start(self, on):
        try:
            return self.sim.post("fast_start", {"on": on}).get("on") == on
        except OSError:  # urllib's HTTP errors are OSErrors
            return False

    def live_entries(self, name, device, count):
        rnd = random.Random(count * 7919 + len(name))
        script = to_live()
        for i in range(count):
            script += [f"until {PICTURE_FLOWING} 20", f"wait {rnd.uniform(0.2, 1.4):.2f}"]
            if i + 1 == count:
                break
            # Down to the exit button, open the exit view, Left to its yes, Enter: leaves on release.
            script += [f"key {KEY_DOWN}"] * 6 + [f"key {KEY_ENTER}", "wait 0.3", f"key {KEY_LEFT}", "wait 0.2",
                                                    f"key {KEY_ENTER}", "scene CRegionScene 20", "until item_regionlay_0 20",
                                                    f"wait {rnd.uniform(0.2, 1.2):.2f}", f"key {KEY_ENTER}",
                                                    "scene CArenaLiveSsfivScene 30"]
        c = self.client_with(name, device, lambda sync: script)
        lines, marks = c.finish(timeout=60 + 8 * count)
        return live_entries_of(lines, marks)

    # Playing: called as P1 of arena 101 against the game's own fighter. P1 holds block (so the
    # round lasts: a blocked hit costs 1 health) and presses and releases D at random moments:
    # jittered waits from a seeded generator, so a run can be repeated.
    def battle(self, udp):
        name = "udp" if udp else "tcp"
        device = f"glass-{name}"
        s = self.seconds
        rng = random.Random(f"{self.seed}-{name}")
        presses, t = [f"keydown {KEY_S}"], 0.0
        while t < s:
            down, up = rng.uniform(*PRESS_WAIT), rng.uniform(*PRESS_WAIT)
            presses += [f"wait {down:.4f}", f"keydown {KEY_D}", f"wait {up:.4f}", f"keyup {KEY_D}"]
            t += down + up
        presses += ["wait 0.15", f"keyup {KEY_S}"]
        c = self.client_with(name, device, lambda sync: set_protocol(udp) + to_live() + [
            "wait 2", sync("live"), "scene CArenaBattleSsfivScene 60", "wait 4", sync("begin")] + presses + [
            sync("end"), "scene CArenaLiveSsfivScene 60", "wait 1"])
        c.wait_sync("live")
        self.sim.post("battle", {"arena_id": 101, "fighters": [{"device_id": device}]})
        begin = c.wait_sync("begin")
        w = Usage(c.usage)
        w.begin()
        end = c.wait_sync("end", timeout=s + 60)
        w.end()
        self.sim.post("end_battle", {"arena_id": 101, "winner": 0, "text": "bench"})
        lines, _ = c.finish()
        self.check_transport(device, udp)
        seen, photon = set(), []
        for l in lines:
            if not (begin <= l["presented"] <= end) or l["pad_seq"] < 0 or l["pad_sent"] <= 0:
                continue
            if l["pad_seq"] in seen:
                continue
            seen.add(l["pad_seq"])
            photon.append((l["presented"] - l["pad_sent"]) / 1000)
        self.add(f"battle_{name}", photon)
        self.add("frame_battle", [l["frame"] / 1000 for l in lines if begin <= l["presented"] <= end and l["frame"] > 0])
        self.figures[f"client_cpu_play_{name}_pct"] = w.cpu_pct
        self.figures[f"client_rss_play_{name}_mb"] = w.rss_median()

    def report(self):
        f, smp = self.figures, self.samples

        def pick(fig, p):
            return percentile(smp.get(fig, []), p)

        f.update(spectator_p50_ms=pick("spectator", 50), spectator_p95_ms=pick("spectator", 95),
                 spectator_p99_ms=pick("spectator", 99), peer_ffmpeg_p50_ms=pick("peer_ffmpeg", 50),
                 battle_tcp_p50_ms=pick("battle_tcp", 50), battle_tcp_p95_ms=pick("battle_tcp", 95),
                 battle_udp_p50_ms=pick("battle_udp", 50), battle_udp_p95_ms=pick("battle_udp", 95),
                 live_start_p50_ms=pick("live_start", 50), live_start_p95_ms=pick("live_start", 95),
                 live_start_nofast_p50_ms=pick("live_start_nofast", 50),
                 live_start_nofast_p95_ms=pick("live_start_nofast", 95),
                 live_start_settled_p50_ms=pick("live_start_settled", 50),
                 live_start_nofast_settled_p50_ms=pick("live_start_nofast_settled", 50),
                 live_start_at_rest_p50_ms=pick("live_start_settled", 50),
                 live_start_at_rest_p95_ms=pick("live_start_settled", 95),
                 live_start_nofast_at_rest_p50_ms=pick("live_start_nofast_settled", 50),
                 window_spectator_p50_ms=pick("window_spectator", 50),
                 window_spectator_p95_ms=pick("window_spectator", 95),
                 window_spectator_p99_ms=pick("window_spectator", 99),
                 window_ffplay_best_p50_ms=pick("window_ffplay_best", 50),
                 window_ffplay_best_p95_ms=pick("window_ffplay_best", 95),
                 window_ffplay_best_p99_ms=pick("window_ffplay_best", 99),
                 window_ffplay_default_p50_ms=pick("window_ffplay_default", 50),
                 window_ffplay_same_renderer_p50_ms=pick("window_ffplay_best_same_renderer", 50),
                 window_battle_tcp_p50_ms=pick("window_battle_tcp", 50),
                 window_battle_tcp_p95_ms=pick("window_battle_tcp", 95),
                 window_battle_udp_p50_ms=pick("window_battle_udp", 50),
                 window_battle_udp_p95_ms=pick("window_battle_udp", 95),
                 probe_error_p50_ms=pick("probe_error", 50), probe_error_p99_ms=pick("probe_error", 99),
                 window_present_to_screen_p50_ms=pick("window_present_to_screen", 50),
                 window_present_to_screen_p95_ms=pick("window_present_to_screen", 95),
                 av_offset_p50_ms=pick("av_offset", 50),
                 av_offset_p95_abs_ms=percentile([abs(v) for v in smp.get("av_offset", [])], 95),
                 audio_output_latency_ms=pick("audio_output_latency", 50),
                 audio_output_latency_p95_ms=pick("audio_output_latency", 95))
        both = smp.get("window_battle_tcp", []) + smp.get("window_battle_udp", [])
        f.update(window_battle_p50_ms=percentile(both, 50), window_battle_p95_ms=percentile(both, 95))
        rates = [r for runs in self.probe_rates.values() for r in runs]
        f["probe_grabs_per_s"] = percentile([r[0] for r in rates], 50) if rates else None
        if getattr(self, "live_start_breakdown", None):
            f["live_start_breakdown_ms"] = self.live_start_breakdown
        busiest = [x for x in (pick("frame_watch", 50), pick("frame_battle", 50)) if x is not None]
        f["busiest_frame_ms"] = max(busiest) if busiest else None
        f["samples"] = {k: len(v) for k, v in smp.items()}
        with open(os.path.join(self.out, "samples.csv"), "w") as out:
            out.write("figure,ms\n")
            for k, v in smp.items():
                out.writelines(f"{k},{x:.3f}\n" for x in v)
        with open(os.path.join(self.out, "glass.json"), "w") as out:
            json.dump(f, out, indent=2, sort_keys=True)
        draw_cdf(smp, os.path.join(self.out, "latency-cdf.png"))

        def row(label, fig, peer=None):
            vals = [pick(fig, p) for p in (50, 95, 99)]
            text = "  ".join("-" if v is None else f"{v:7.1f}" for v in vals)
            print(f"  {label:46s} {text}   n={len(smp.get(fig, []))}" + (f"   {peer}" if peer else ""))

        fmt = lambda v, unit: "-" if v is None else f"{v:.1f} {unit}"
        print(f"\nmachine: {os.cpu_count()} cores, load average {fmt(f.get('load_average_at_start'), '')}at the start, "
              f"{fmt(f.get('load_average_at_end'), '')}at the end (latency and CPU figures move with it)")
        if any(k.startswith(("window_", "av_")) for k in smp) or f.get("window_cpu_watch_pct") is not None:
            print("\nIN A REAL WINDOW (X screen read by glass-probe)        p50      p95      p99")
            row("spectator glass-to-glass, client", "window_spectator")
            row("  ffplay at its best, same stream and run", "window_ffplay_best")
            row("  ffplay with its defaults, same stream and run", "window_ffplay_default")
            if smp.get("window_ffplay_best_same_renderer"):
                row("  ffplay at its best, on the client's renderer", "window_ffplay_best_same_renderer")
            row("battle X key-to-screen, TCP (client)", "window_battle_tcp")
            row("battle X key-to-screen, UDP (client)", "window_battle_udp")
            print(f"  {'battle X key-to-screen, both transports':46s} {fmt(f.get('window_battle_p50_ms'), 'ms')} p50, "
                  f"{fmt(f.get('window_battle_p95_ms'), 'ms')} p95")
            row("  client: its own present -> seen on the X screen", "window_present_to_screen")
            pe = f.get("probe_error_p50_ms")
            print(f"  probe: {fmt(f.get('probe_grabs_per_s'), 'grabs/s')} a window; each appearance known within "
                  f"±{fmt(pe, 'ms')} (p50), ±{fmt(f.get('probe_error_p99_ms'), 'ms')} (p99)")
            print("\n  cost in a window                        client         ffplay best    ffplay defaults")
            print(f"  watching CPU (one core)               {fmt(f.get('window_cpu_watch_pct'), '%'):14s} "
                  f"{fmt(f.get('window_ffplay_cpu_pct'), '%'):14s} {fmt(f.get('window_ffplay_default_cpu_pct'), '%')}")
            print(f"  watching RSS                          {fmt(f.get('window_rss_watch_mb'), 'MB'):14s} "
                  f"{fmt(f.get('window_ffplay_rss_mb'), 'MB'):14s} {fmt(f.get('window_ffplay_default_rss_mb'), 'MB')}")
            if f.get("window_client_renderer"):
                print(f"  the client's renderer: {f['window_client_renderer']}; ffplay's: SDL's choice")
            if f.get("window_ffplay_same_renderer_cpu_pct") is not None:
                print(f"  ffplay at its best on the client's renderer: CPU "
                      f"{fmt(f.get('window_ffplay_same_renderer_cpu_pct'), '%')}, RSS "
                      f"{fmt(f.get('window_ffplay_same_renderer_rss_mb'), 'MB')}")
            for n in ("tcp", "udp"):
                print(f"  playing ({n.upper()}) CPU / RSS                {fmt(f.get(f'window_cpu_play_{n}_pct'), '%')} / "
                      f"{fmt(f.get(f'window_rss_play_{n}_mb'), 'MB')}")
            if f.get("av_offset_p50_ms") is not None or f.get("audio_output_latency_ms") is not None:
                print(f"\n  sound after picture (client: burst heard - flash on screen)   p50 "
                      f"{fmt(f.get('av_offset_p50_ms'), 'ms')}, p95 of |offset| {fmt(f.get('av_offset_p95_abs_ms'), 'ms')}, "
                      f"n={len(smp.get('av_offset', []))} ({f.get('av_flashes_seen')} flashes seen, "
                      f"{f.get('av_bursts_heard')} bursts heard)")
                print(f"  audio output latency (client: handed to the output - heard)  p50 "
                      f"{fmt(f.get('audio_output_latency_ms'), 'ms')}, p95 {fmt(f.get('audio_output_latency_p95_ms'), 'ms')}, "
                      f"{f.get('audio_short_buffers')} output buffers left short (gaps heard)")

        print("\nHEADLESS (the client's own read-back)                   p50      p95      p99")
        row("spectator glass-to-glass", "spectator")
        row("  tuned ffmpeg reader, same stream", "peer_ffmpeg")
        row("battle input-to-photon, TCP", "battle_tcp")
        row("battle input-to-photon, UDP", "battle_udp")
        row("live start: first picture (sliding in)", "live_start")
        row("live start: first picture at rest", "live_start_settled")
        row("  without fast start: first picture", "live_start_nofast")
        row("  without fast start: first picture at rest", "live_start_nofast_settled")
        spread = lambda fig: smp.get(fig) and f"{min(smp[fig]):.0f}..{max(smp[fig]):.0f}" or "-"
        print(f"  live start spread (min..max ms): fast start {spread('live_start')}, "
              f"without {spread('live_start_nofast')}")
        fresh = f.get("live_start_fresh_client_ms")
        if fresh:
            print("  first entry of a fresh client (ms):  " + ", ".join(f"{m} {v:.0f}" for m, v in fresh.items()))
        bd = getattr(self, "live_start_breakdown", None)
        if bd:
            print("\nlive start road (p50 ms after entering)  " + "  ".join(f"{m:>10s}" for m in bd))
            for step in LIVE_STEPS:
                print(f"  {step:38s} " + "  ".join("         -" if bd[m][step] is None else f"{bd[m][step]:10.1f}"
                                                   for m in bd))
        print("\n  cost headless                      client            ffplay (SDL dummy video)")
        print(f"  watching CPU (one core)            {fmt(f.get('client_cpu_watch_pct'), '%'):16s}  "
              f"{fmt(f.get('ffplay_cpu_pct'), '%')}")
        print(f"  watching RSS                       {fmt(f.get('client_rss_watch_mb'), 'MB'):16s}  "
              f"{fmt(f.get('ffplay_rss_mb'), 'MB')}")
        for n in ("tcp", "udp"):
            print(f"  playing ({n.upper()}) CPU / RSS           {fmt(f.get(f'client_cpu_play_{n}_pct'), '%')} / "
                  f"{fmt(f.get(f'client_rss_play_{n}_mb'), 'MB')}")
        print(f"  idle screen CPU                    {fmt(f.get('idle_cpu_pct'), '%')}")
        print(f"  busiest screen's frame (p50)       {fmt(f.get('busiest_frame_ms'), 'ms')}")
        print(f"\nwritten: {self.out}/glass.json, samples.csv, latency-cdf.png")


# ffplay at its best for latency: no audio (its video then follows an external clock instead of
# waiting on its sound), no input buffering, the decoder's low delay, late frames dropped.
# SDL's software renderer drawing straight into the X framebuffer: how the client draws without a GPU.
SOFTWARE_FRAMEBUFFER = {"SDL_RENDER_DRIVER": "software", "SDL_FRAMEBUFFER_ACCELERATION": "0"}
FFPLAY_BEST = ["-an", "-sync", "ext", "-fflags", "nobuffer", "-flags", "low_delay", "-framedrop"]


class Ffplay:
    """ffplay on the stream. Headless (no display): the way the headless client shows it, SDL's dummy
    video driver gives it a window in memory where the software renderer draws each picture (a YUV
    texture converted into the window's pixels). In a window on `display`, borderless with its top
    left at (left, 0). SDL's dummy audio driver consumes its sound at the real-time rate, as the
    client's silent sound output does. `flags`: FFPLAY_BEST, or none for its defaults (frame threads,
    video synced to its audio clock)."""

    def __init__(self, url, display=None, left=0, flags=(), env_extra=None):
        if display:
            env = display.env(SDL_AUDIODRIVER="dummy", **(env_extra or {}))
            place = ["-left", str(left), "-top", "0", "-noborder"]
        else:
            env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
            place = []
        self.proc = subprocess.Popen(["ffplay", "-hide_banner", "-loglevel", "error"] + place + list(flags) + [url],
                                     env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait(10)


class FfmpegPeer:
    """ffmpeg reading the stream with its low-delay flags, decoding to raw pictures of the stamp's
    rectangle, passed through as they come (no frame-rate conversion) and flushed at once into
    glass-probe, which notes each picture's arrival and reads its stamp; arrival minus capture time is
    a sample."""

    def __init__(self, url, probe):
        x, y, w, h = stamp_place(probe)
        self.proc = subprocess.Popen(
            ["ffmpeg", "-hide_banner", "-loglevel", "error", "-fflags", "nobuffer", "-flags", "low_delay",
             "-i", url, "-an", "-vf", f"crop={w}:{h}:{x}:{y}", "-fps_mode", "passthrough", "-flush_packets", "1",
             "-f", "rawvideo", "-pix_fmt", "rgba", "pipe:1"],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.reader = subprocess.Popen([probe, "pipe", "1280", "720"], stdin=self.proc.stdout,
                                       stdout=subprocess.PIPE, text=True)
        self.proc.stdout.close()  # the probe's now
        self.samples = []  # (arrival µs, ms)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        for line in self.reader.stdout:
            f = line.strip().split(",")
            if len(f) == 3:
                self.samples.append((int(f[0]), (int(f[0]) - int(f[1])) / 1000))

    def stop(self, begin, end):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        try:
            self.reader.wait(10)
        except subprocess.TimeoutExpired:
            self.reader.kill()
        self.thread.join(10)
        return [ms for t, ms in self.samples if begin <= t <= end]


def stamp_place(probe, w=1280, h=720):
    """Where the frame stamp sits in a w x h picture, from the shared definition (glass-probe place)."""
    out = subprocess.run([probe, "place", str(w), str(h)], capture_output=True, text=True, check=True).stdout
    return tuple(int(v) for v in out.split())


def draw_cdf(samples, path):
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("glass: matplotlib is missing; no CDF picture", file=sys.stderr)
        return
    fig, ax = plt.subplots(figsize=(9, 5.5), dpi=100)
    labels = {"window_spectator": "window: spectator (client)", "window_ffplay_best": "window: ffplay at its best",
              "window_battle_tcp": "window: X key-to-screen TCP", "window_battle_udp": "window: X key-to-screen UDP",
              "spectator": "headless: spectator (client)", "peer_ffmpeg": "headless: tuned ffmpeg reader",
              "battle_tcp": "headless: input-to-photon TCP", "battle_udp": "headless: input-to-photon UDP"}
    for key, label in labels.items():
        v = sorted(samples.get(key, []))
        if v:
            ax.step(v, [(i + 1) / len(v) for i in range(len(v))], where="post", label=f"{label} (n={len(v)})")
    ax.set_xlabel("latency (ms)")
    ax.set_ylabel("share of samples")
    ax.set_ylim(0, 1.01)
    ax.grid(True, alpha=0.3)
    ax.legend(loc="lower right")
    ax.set_xlim(0, 120)
    ax.set_title("Glass-to-glass latency on loopback")
    fig.tight_layout()
    fig.savefig(path)


PICTURE_FLOWING = "node_arenalivessfiv_pictureflowing"
# The live start's road, as the client's latency log marks it: ms after "#live_enter" of each.
LIVE_MARKS = ("live_url", "rtmp_connect", "first_audio", "first_key_unit", "rtmp_open", "first_picture")
LIVE_STEPS = LIVE_MARKS + ("presented", "readable")


def live_entries_of(lines, marks):
    """Per "#live_enter": ms from it to each later mark and to the first presented picture ("presented")
    and the first whose stamp reads ("readable": a real picture of the fight), up to the next entry."""
    marks = sorted(marks, key=lambda m: m[1])
    enters = [at for n, at in marks if n == "live_enter"]
    entries = []
    for i, enter in enumerate(enters):
        until = enters[i + 1] if i + 1 < len(enters) else float("inf")
        e = {}
        for n, at in marks:
            if n in LIVE_MARKS and n not in e and enter <= at < until:
                e[n] = (at - enter) / 1000
        shown = [l for l in lines if enter <= l["presented"] < until]
        if shown:
            e["presented"] = (shown[0]["presented"] - enter) / 1000
        readable = [l for l in shown if l["capture"] > 0]
        if readable:
            e["readable"] = (readable[0]["presented"] - enter) / 1000
        entries.append(e)
    return entries


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", required=True, help="folder for glass.json, samples.csv, latency-cdf.png")
    ap.add_argument("--seconds", type=float, default=20, help="length of each measured phase")
    ap.add_argument("--build", default="build")
    ap.add_argument("--live-entries", type=int, default=24, help="entries of the live screen per live-start mode")
    ap.add_argument("--only", default="", help="comma-separated parts: window_watch,window_battle_tcp,"
                    "window_battle_udp,window_av,idle,watch,ffplay,live_start,battle_tcp,battle_udp")
    ap.add_argument("--headless-only", action="store_true", help="no real windows: the headless parts only")
    ap.add_argument("--xvfb", action="store_true", help="start an Xvfb for the windows even when $DISPLAY is set")
    ap.add_argument("--seed", type=int, default=16, help="seed of the battle presses' timing")
    args = ap.parse_args()
    bench = Bench(args)
    bench.live_count = max(1, args.live_entries)
    windowed = {"window_watch": bench.window_watch, "window_battle_tcp": lambda: bench.window_battle(False),
                "window_battle_udp": lambda: bench.window_battle(True), "window_av": bench.window_av}
    parts = dict(windowed, idle=bench.idle, watch=bench.watch, ffplay=bench.ffplay, live_start=bench.live_start,
                 battle_tcp=lambda: bench.battle(False), battle_udp=lambda: bench.battle(True))
    chosen = [p for p in args.only.split(",") if p] or [p for p in parts if not (args.headless_only and p in windowed)]
    unknown = [p for p in chosen if p not in parts]
    if unknown:
        bench.sim.stop()
        sys.exit("glass: unknown part(s): " + ", ".join(unknown))
    failed = []
    bench.figures["load_average_at_start"] = os.getloadavg()[0]
    try:
        for step in (parts[p] for p in chosen):
            try:
                step()
            except (RuntimeError, OSError) as e:
                failed.append(str(e))
                print(f"glass: {e}", file=sys.stderr)
    finally:
        bench.sim.stop()
        if bench.display:
            bench.display.stop()
    bench.figures["load_average_at_end"] = os.getloadavg()[0]
    bench.report()
    if failed:
        print(f"\nglass: {len(failed)} step(s) failed: " + "; ".join(failed), file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
