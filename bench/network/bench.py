"""The network bench: calls through a bad link, measured from what the listener receives.

    sudo python3 bench/network/bench.py [--points NAME,...] [--engine PATH] [--plot PNG]
                                        [--json FILE] [--logs DIR]

Makes a lab (netlab.py): the development server and a listener on the server's host, our
engine's participant (network_peer, built as build*/bench/network/network_peer) on impaired
host 1 and an aiortc participant on impaired host 2, both under the same faults at the same
time. Each point is one call: a clean stretch first (the clean run the tone's level is measured
against), then the faults. Prints one line per point and person, and a table at the end.
"""

from __future__ import annotations

import argparse
import dataclasses
import json
import os
import pathlib
import pickle
import queue
import select
import subprocess
import sys
import tempfile
import threading
import time

HERE = pathlib.Path(__file__).resolve().parent
REPO = HERE.parent.parent
sys.path.insert(0, str(REPO))
sys.path.insert(0, str(HERE))

import measure  # noqa: E402
import netlab  # noqa: E402
import png_plot  # noqa: E402
from netlab import Faults  # noqa: E402
from orvix_service import tokens  # noqa: E402

API_KEY, API_SECRET = "benchkey", "bench-secret-not-for-use"
PYTHON = "/usr/bin/python3"
ANSWER = "bench: "  # how a participant's answers begin
LINE_LIMIT = 30.0  # seconds to wait for any answer of a participant
START_LIMIT = 90.0  # seconds a process may take to start and join (a busy machine is slow)


@dataclasses.dataclass
class Point:
    name: str
    clean: float  # seconds of clean call first
    steps: list  # (seconds after the clean stretch, action name, argument)
    length: float  # seconds after the clean stretch the call lasts


def _both(f: Faults) -> tuple[Faults, Faults]:
    return f, dataclasses.replace(f)


POINTS = {
    "loss5": Point("5 % loss each way, 80 ± 20 ms", 6, [(0, "faults", _both(
        Faults(loss_percent=5, delay_ms=80, jitter_ms=20)))], 20),
    "loss20": Point("20 % loss each way", 6, [(0, "faults", _both(Faults(loss_percent=20)))], 20),
    "cut400": Point("400 kbit/s cut, then unlimited", 12, [
        (0, "bandwidth", 50_000), (20, "bandwidth", 0)], 40),
    "outage10": Point("10 s outage", 8, [(-2, "camera", "off"), (0, "outage", True),
                                         (10, "outage", False)], 20),
}


class Speaker:
    """A participant process answering one line per command. Its standard output is read all
    the time on a thread of its own (a full pipe would stall the process): answers are kept,
    other lines go to `log`."""

    def __init__(self, process: subprocess.Popen, name: str, log=None):
        self.process, self.name = process, name
        self.answers: queue.Queue = queue.Queue()
        threading.Thread(target=self._read, args=(log,), daemon=True).start()

    def _read(self, log) -> None:
        for text in self.process.stdout:
            # The engine's libraries write to standard output too: answers are marked.
            if text.startswith(ANSWER):
                self.answers.put(text[len(ANSWER):].strip())
            elif log is not None:
                log.write(text)
        self.answers.put(None)

    def line(self, limit: float = LINE_LIMIT) -> str:
        try:
            answer = self.answers.get(timeout=limit)
        except queue.Empty:
            answer = None
        if answer is None:
            raise RuntimeError(f"{self.name} gave no answer")
        return answer

    def say(self, command: str) -> str:
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        return self.line()


def _token(identity: str, room: str) -> str:
    return tokens.mint_token(API_KEY, API_SECRET, identity, room, name=identity)


def _read_until(process: subprocess.Popen, prefix: str, limit: float = START_LIMIT) -> str:
    end = time.monotonic() + limit
    while time.monotonic() < end:
        ready, _, _ = select.select([process.stdout], [], [], 0.2)
        if ready:
            text = process.stdout.readline()
            if not text:
                break
            if text.startswith(prefix):
                return text[len(prefix):].strip()
    raise RuntimeError(f"never read {prefix!r}")


def _rx_bytes(namespace: str, device: str) -> int:
    done = subprocess.run(["ip", "-n", namespace, "-s", "-j", "link", "show", "dev", device],
                          capture_output=True, text=True, timeout=netlab.COMMAND_LIMIT)
    return json.loads(done.stdout)[0]["stats64"]["rx"]["bytes"]


def run_point(key: str, engine: str | None, work: pathlib.Path) -> dict:
    point = POINTS[key]
    people = (["ours"] if engine else []) + ["aiortc"]
    with netlab.Lab(len(people)) as lab:
        hosts = dict(zip(people, lab.hosts))
        env = dict(os.environ, ORVIX_DEVSERVER_API_KEY=API_KEY,
                   ORVIX_DEVSERVER_API_SECRET=API_SECRET, PYTHONPATH=str(REPO))
        server = lab.popen(lab.server_ns, [
            PYTHON, "-m", "devserver", "--host", netlab.SERVER_ADDRESS, "--media-port", "0",
            "--service-ports", "0", "0", "--control-port", "0",
            "--state-dir", str(work / "state")],
            cwd=REPO, env=env, stdout=subprocess.PIPE, stderr=open(work / f"{key}-server.log", "w"),
            text=True)
        url = _read_until(server, "devserver: media server on ")
        room = f"bench-{key}"
        dump = work / f"{key}-heard.pickle"
        listener = Speaker(lab.popen(lab.server_ns, [
            PYTHON, str(HERE / "participants.py"), "listen", netlab.SERVER_ADDRESS, url,
            _token("listener", room), str(dump)], cwd=REPO, env=env, stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, stderr=open(work / f"{key}-listener.log", "w"), text=True),
            "listener")
        if listener.line(START_LIMIT) != "ready":
            raise RuntimeError("the listener did not join")
        speakers = {}
        for who in people:
            host = hosts[who]
            engine_url = url
            if who == "ours":
                forward = lab.popen(host.namespace, [PYTHON, str(HERE / "tcp_forward.py"),
                                                     netlab.SERVER_ADDRESS, url.rsplit(":", 1)[1]],
                                    stdout=subprocess.PIPE, text=True)
                engine_url = f"ws://127.0.0.1:{_read_until(forward, '')}"
            argv = ([engine, engine_url, _token(who, room)] if who == "ours" else
                    [PYTHON, str(HERE / "participants.py"), "speak", host.address, url,
                     _token(who, room)])
            log = open(work / f"{key}-{who}.log", "w")
            speakers[who] = Speaker(lab.popen(host.namespace, argv, cwd=REPO, env=env,
                                              stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                              stderr=log, text=True), who, log)
        for who, s in speakers.items():
            if s.line(START_LIMIT) != "ready":
                raise RuntimeError(f"{who} did not join")
        rtt = {who: lab.round_trip_ms(h, 10) for who, h in hosts.items()}
        started = time.time()
        marks = {}
        bitrate = {who: [] for who in people}
        last = {who: (time.time(), _rx_bytes(lab.server_ns, f"tb{h.index}"))
                for who, h in hosts.items()}
        pending = sorted(point.steps, key=lambda s: s[0])
        faults_at = started + point.clean
        end = faults_at + point.length
        while time.time() < end:
            now = time.time()
            while pending and now >= faults_at + pending[0][0]:
                at, action, arg = pending.pop(0)
                marks.setdefault(action, []).append((time.time(), arg))
                for who, h in hosts.items():
                    if action == "faults":
                        lab.set_faults(h, *arg)
                    elif action == "bandwidth":
                        lab.set_bandwidth(h, arg, arg)
                    elif action == "outage":
                        lab.outage(h, arg)
                    elif action == "camera":
                        speakers[who].say(f"camera {arg}")
            for who, h in hosts.items():
                t, b = time.time(), _rx_bytes(lab.server_ns, f"tb{h.index}")
                bitrate[who].append((t, (b - last[who][1]) * 8 / max(1e-3, t - last[who][0])))
                last[who] = (t, b)
            time.sleep(0.5)
        rtt_loaded = {who: lab.round_trip_ms(h, 10) for who, h in hosts.items()}
        states = {who: listener.say(f"state {who}") for who in people}
        if listener.say("dump") != "dumped":
            raise RuntimeError("the listener kept nothing")
        heard = pickle.loads(dump.read_bytes())
        load = round(os.getloadavg()[0], 1)  # the machine's, over the last minute
        return {who: {"load": load} | analyse(key, point, heard.get(who, {"audio": [], "video": []}), started,
                             faults_at, end, marks, states[who], bitrate[who],
                             (rtt[who], rtt_loaded[who]))
                for who in people}


def analyse(key, point, heard, started, faults_at, end, marks, state, bitrate, rtt) -> dict:
    levels = measure.frames(heard["audio"])
    clean = measure.clean_level(levels, started + 2, faults_at - 0.5)
    out = {"point": point.name, "rtt_ms": rtt, "state": state}
    if clean is None:
        out["error"] = "no audio in the clean stretch"
        return out
    out["clean_level_db"] = round(clean, 1)
    out["clean_delay_ms"] = _ms(measure.median(
        measure.click_delays(heard["audio"], started + 2, faults_at - 0.5)))
    out["clean_heard"] = round(measure.heard_share(levels, clean, started + 2, faults_at), 4)
    out["heard"] = round(measure.heard_share(levels, clean, faults_at, end), 4)
    out["delay_ms"] = _ms(measure.median(measure.click_delays(heard["audio"], faults_at + 1, end)))
    video = heard["video"]
    times = [t for t, w, h, luma in video]
    sizes = [(t, h) for t, w, h, luma in video]
    out["freeze_s"] = round(measure.longest_gap(times, faults_at, end), 2) if times else None
    if key == "cut400":
        cut, back = marks["bandwidth"][0][0], marks["bandwidth"][1][0]
        before = sorted(h for t, h in sizes if started + 2 <= t < cut)
        height = before[len(before) // 2] if before else 0
        down = measure.first_below(sizes, height, cut)
        out["height_before"] = height
        out["step_down_s"] = round(down - cut, 2) if down and down < back else None
        climbed = measure.first_reaching(sizes, height, back)
        # Climbing back means something only after a step down.
        out["climb_back_s"] = (round(climbed - back, 2)
                               if climbed and out["step_down_s"] is not None else None)
        out["heard_cut"] = round(measure.heard_share(levels, clean, cut, back), 4)
        out["freeze_cut_s"] = round(measure.longest_gap(times, cut, back), 2) if times else None
        out["series"] = {"bitrate": [(round(t - started, 2), round(b)) for t, b in bitrate],
                         "height": [(round(t - started, 3), h) for t, h in sizes],
                         "cut": round(cut - started, 2), "back": round(back - started, 2)}
    if key == "outage10":
        back = marks["outage"][1][0]
        resumed = measure.first_heard_after(levels, clean, back)
        out["resume_s"] = round(resumed - back, 2) if resumed else None
        # The camera stays off: the room still has it muted, and what still comes of it (our
        # engine sends black frames for a muted camera) is dark.
        lit = [luma for t, w, h, luma in video
               if t > marks["camera"][0][0] + 1 and luma is not None and luma > 24]
        out["camera_held"] = not lit and state.split()[-1] == "True"
        out["heard"] = round(measure.heard_share(levels, clean, back + 3, end), 4)
    return out


def _ms(seconds):
    return round(seconds * 1000) if seconds is not None else None


def table(results: dict) -> str:
    rows = ["| condition | who | heard | mouth to ear (clean) | freeze | more | load |",
            "|---|---|---|---|---|---|---|"]
    for key, by_who in results.items():
        for who, r in by_who.items():
            more = []
            for name in ("step_down_s", "climb_back_s", "heard_cut", "freeze_cut_s", "resume_s",
                         "camera_held", "error"):
                if name in r:
                    more.append(f"{name} {r[name]}")
            heard = f"{r['heard'] * 100:.1f} %" if "heard" in r else "-"
            rows.append(f"| {r['point']} | {who} | {heard} | {r.get('delay_ms')} ms "
                        f"({r.get('clean_delay_ms')} ms) | {r.get('freeze_s')} s | "
                        f"{', '.join(more)} | {r.get('load')} |")
    return "\n".join(rows)


def plot(result: dict, path: pathlib.Path) -> None:
    series = {who: r["series"] for who, r in result.items() if r.get("series")}
    if series:
        any_series = next(iter(series.values()))
        end = max(t for s in series.values() for t, _ in s["bitrate"])
        png_plot.plot(series, path, (any_series["cut"], any_series["back"]), end)


def main(argv=None) -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--points", default=",".join(POINTS))
    parser.add_argument("--engine", default=None, help="the built network_peer")
    parser.add_argument("--plot", type=pathlib.Path, default=None)
    parser.add_argument("--json", type=pathlib.Path, default=None)
    parser.add_argument("--logs", type=pathlib.Path, default=None)
    args = parser.parse_args(argv)
    missing = netlab.needs_tools()
    if missing:
        print(f"bench: {missing}", file=sys.stderr)
        return 2
    results = {}
    # The participants' and the server's logs go to --logs when given, else to a folder that
    # is removed at the end.
    with tempfile.TemporaryDirectory(prefix="orvix-netbench-") as scratch:
        work = args.logs or pathlib.Path(scratch)
        work.mkdir(parents=True, exist_ok=True)
        for key in args.points.split(","):
            results[key] = run_point(key, args.engine, work)
            for who, r in results[key].items():
                print(json.dumps({"point": key, "who": who,
                                  **{k: v for k, v in r.items() if k != "series"}}), flush=True)
    print(table(results))
    if args.plot and "cut400" in results:
        plot(results["cut400"], args.plot)
    if args.json:
        args.json.write_text(json.dumps(results))
    return 0


if __name__ == "__main__":
    sys.exit(main())
