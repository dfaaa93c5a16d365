"""Chromium's side of the call-cost benchmark: headless Chromium instances in a call of the
development server, and what each instance costs.

    unshare --net -- python3 chromium_call.py --people 3 --video CAMERA.y4m \
        --audio SPEECH.wav --audio SILENCE.wav --audio SILENCE.wav --folder DIR

Inside a network namespace of its own (it brings up loopback, the only interface there), it
starts the development server, a small relay that serves chromium_call.html and turns the
page's JSON into the server's protocol buffers and back (with the server's own schema), and one
headless Chromium per person, each with a user-data-dir of its own, fed by Chromium's fake
capture devices: the camera from the Y4M file (when --video is given), the microphone from the
person's WAV file. Once every video each page receives has reached 1280x720 (or --wait has
passed), it reads each instance's processor time over --span seconds, summed over all of the
instance's processes, and prints one JSON line:
    {"cpu_percent": [...], "switches_per_s": [...], "sizes": ["alice: ...", ...],
     "all_full_size": true, "waited_s": 41.5, "problem": ""}
and stops everything it started.
"""

from __future__ import annotations

import argparse
import asyncio
import json
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
REPO = HERE.parents[3]
sys.path.insert(0, str(REPO))

from aiohttp import ClientSession, WSMsgType, web  # noqa: E402
from google.protobuf import json_format  # noqa: E402

from devserver import signal_proto  # noqa: E402
from devserver.settings import DEFAULT_API_KEY, DEFAULT_API_SECRET  # noqa: E402
from orvix_service import tokens  # noqa: E402

NAMES = ("alice", "bob", "carol", "dave")
FULL_SIZE = (1280, 720)
MAX_REPORT = 64 * 1024
MAX_SIGNAL = 256 * 1024
ROOM = "cost"
CHROMIUM = "/usr/lib/chromium/chromium"


def clock_ticks() -> int:
    return os.sysconf("SC_CLK_TCK")


def _stat_fields(pid: int) -> list[str] | None:
    try:
        text = pathlib.Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return None
    return text[text.rfind(")") + 2:].split()


def process_tree(root: int) -> list[int]:
    """`root` and every process below it, alive now."""
    children: dict[int, list[int]] = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            fields = _stat_fields(int(entry))
            if fields:
                children.setdefault(int(fields[1]), []).append(int(entry))
    tree = [root]
    for pid in tree:
        tree.extend(children.get(pid, []))
    return tree


def cpu_seconds(pid: int) -> float:
    fields = _stat_fields(pid)
    return (int(fields[11]) + int(fields[12])) / clock_ticks() if fields else 0.0


def context_switches(pid: int) -> int:
    total = 0
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return 0
    for task in tasks:
        try:
            for line in pathlib.Path(f"/proc/{pid}/task/{task}/status").read_text().splitlines():
                if "ctxt_switches:" in line:
                    total += int(line.split(":")[1])
        except (OSError, ValueError):
            pass
    return total


def instance_counters(root: int) -> dict[int, tuple[float, int]]:
    """Processor time and context switches of each process of an instance."""
    return {pid: (cpu_seconds(pid), context_switches(pid)) for pid in process_tree(root)}


def loopback_only() -> bool:
    """Whether this process's network namespace has no interface but loopback (/proc/self/net
    is the process's own; /sys/class/net is that of whoever mounted /sys)."""
    lines = pathlib.Path("/proc/self/net/dev").read_text().splitlines()[2:]
    return [line.split(":")[0].strip() for line in lines] == ["lo"]


class Relay:
    """Serves the page and carries each page's signalling to the media server and back."""

    def __init__(self, media_url: str, page: pathlib.Path):
        self.media_url = media_url
        self.page = page.read_text()
        self.pb = signal_proto.load()
        self.reports: dict[str, dict] = {}
        self.problems: dict[str, str] = {}

    def app(self) -> web.Application:
        app = web.Application(client_max_size=MAX_REPORT)
        app.add_routes([web.get("/page", self.serve_page), web.get("/signal", self.signal),
                        web.post("/report", self.report)])
        return app

    async def serve_page(self, request: web.Request) -> web.Response:
        return web.Response(text=self.page, content_type="text/html")

    async def report(self, request: web.Request) -> web.Response:
        who = request.query.get("who", "")
        if who in NAMES:
            body = json.loads(await request.text())
            if "problem" in body:
                self.problems.setdefault(who, str(body["problem"])[:300])
            else:
                self.reports[who] = body
        return web.Response(text="ok")

    async def signal(self, request: web.Request) -> web.WebSocketResponse:
        who = request.query.get("who", "")
        page = web.WebSocketResponse(max_msg_size=MAX_SIGNAL)
        await page.prepare(request)
        if who not in NAMES:
            await page.close()
            return page
        token = tokens.mint_token(DEFAULT_API_KEY, DEFAULT_API_SECRET, who, ROOM,
                                  name=who.capitalize())
        url = (f"{self.media_url}/rtc?access_token={token}&auto_subscribe=1"
               "&adaptive_stream=0&sdk=js&version=1&protocol=15")
        async with ClientSession() as session, session.ws_connect(url, max_msg_size=MAX_SIGNAL) as server:
            async def to_server():
                async for msg in page:
                    if msg.type != WSMsgType.TEXT:
                        break
                    request_pb = json_format.ParseDict(json.loads(msg.data), self.pb.SignalRequest(),
                                                       ignore_unknown_fields=True)
                    await server.send_bytes(request_pb.SerializeToString())

            async def to_page():
                async for msg in server:
                    if msg.type != WSMsgType.BINARY:
                        break
                    response = self.pb.SignalResponse()
                    response.ParseFromString(msg.data)
                    await page.send_str(json.dumps(json_format.MessageToDict(
                        response, preserving_proto_field_name=True)))

            tasks = [asyncio.ensure_future(to_server()), asyncio.ensure_future(to_page())]
            await asyncio.wait(tasks, return_when=asyncio.FIRST_COMPLETED)
            for task in tasks:
                task.cancel()
        await page.close()
        return page

    def sizes(self, who: str) -> list[tuple[str, int, int]]:
        return [(r.get("track", ""), int(r.get("width", 0)), int(r.get("height", 0)))
                for r in self.reports.get(who, {}).get("received", [])]


async def start_devserver(folder: pathlib.Path):
    log = open(folder / "devserver.log", "wb")
    process = await asyncio.create_subprocess_exec(
        sys.executable, "-m", "devserver", "--media-port", "0", "--service-ports", "0", "0",
        "--control-port", "0", "--state-dir", str(folder / "devserver"),
        cwd=REPO, stdout=asyncio.subprocess.PIPE, stderr=log)
    media_url = None
    deadline = time.monotonic() + 30
    while media_url is None and time.monotonic() < deadline:
        try:
            line = await asyncio.wait_for(process.stdout.readline(), deadline - time.monotonic())
        except asyncio.TimeoutError:
            break
        if not line:
            break
        found = re.search(rb"media server on (ws://\S+)", line)
        if found:
            media_url = found.group(1).decode()
    # Its further lines are read and dropped, so that the pipe never fills.
    asyncio.ensure_future(_drain(process.stdout))
    return process, media_url


async def _drain(stream) -> None:
    while await stream.readline():
        pass


def chromium_command(args, who: str, index: int, page_url: str) -> list[str]:
    profile = args.folder / f"chromium-{who}"
    profile.mkdir(parents=True, exist_ok=True)
    command = [
        CHROMIUM, "--headless=new", f"--user-data-dir={profile}",
        # We run as root in the benchmark's namespace, where Chromium's sandbox cannot start.
        "--no-sandbox",
        # No GPU here: pictures are drawn in software, as the desktop program draws its own.
        "--disable-gpu",
        "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
        "--disable-component-update", "--disable-sync", "--disable-extensions",
        "--autoplay-policy=no-user-gesture-required",
        # The namespace has only loopback, which WebRTC leaves out of its candidates unless
        # told, and host addresses as they are rather than hidden behind mDNS names.
        "--allow-loopback-in-peer-connection",
        "--disable-features=WebRtcHideLocalIpsWithMdns",
        "--use-fake-ui-for-media-stream", "--use-fake-device-for-media-stream",
        f"--use-file-for-fake-audio-capture={args.audio[index]}",
        "--window-size=1040,680",
        # The page's console lines go to the instance's log.
        "--enable-logging=stderr",
    ]
    if args.video:
        command.append(f"--use-file-for-fake-video-capture={args.video}")
    command.append(f"{page_url}?who={who}&video={1 if args.video else 0}"
                   f"&floor_kbps={args.floor_kbps}")
    return command


async def run(args) -> dict:
    result = {"cpu_percent": [], "switches_per_s": [], "sizes": [], "all_full_size": False,
              "waited_s": 0.0, "problem": "", "loopback_only": loopback_only()}
    devserver, media_url = await start_devserver(args.folder)
    browsers: list[subprocess.Popen] = []
    runner = None
    try:
        if media_url is None:
            result["problem"] = "the development server did not start"
            return result
        relay = Relay(media_url, HERE / "chromium_call.html")
        runner = web.AppRunner(relay.app())
        await runner.setup()
        site = web.TCPSite(runner, "127.0.0.1", 0)
        await site.start()
        port = site._server.sockets[0].getsockname()[1]
        page_url = f"http://127.0.0.1:{port}/page"
        names = NAMES[:args.people]
        for index, who in enumerate(names):
            log = open(args.folder / f"chromium-{who}.log", "wb")
            browsers.append(subprocess.Popen(chromium_command(args, who, index, page_url),
                                             stdout=log, stderr=subprocess.STDOUT,
                                             start_new_session=True))
        started = time.monotonic()

        def full(who: str) -> bool:
            sizes = relay.sizes(who)
            return (len(sizes) >= args.people - 1
                    and all((w, h) == FULL_SIZE for _, w, h in sizes))

        def joined(who: str) -> bool:
            return int(relay.reports.get(who, {}).get("heard", 0)) >= args.people - 1

        while time.monotonic() - started < args.wait:
            if relay.problems:
                who, text = next(iter(relay.problems.items()))
                result["problem"] = f"chromium {who}: {text}"
                return result
            if any(b.poll() is not None for b in browsers):
                result["problem"] = "a Chromium instance ended in the call"
                return result
            if all(joined(w) and (full(w) or not args.video) for w in names):
                result["all_full_size"] = bool(args.video)
                break
            await asyncio.sleep(0.5)
        result["waited_s"] = round(time.monotonic() - started, 1)
        if not all(joined(w) for w in names):
            result["problem"] = "the Chromium instances did not all join the call"
            return result
        if not args.video:
            await asyncio.sleep(5)  # the speech reaches the listener
        before = [instance_counters(b.pid) for b in browsers]
        start = time.monotonic()
        await asyncio.sleep(args.span)
        after = [instance_counters(b.pid) for b in browsers]
        span = time.monotonic() - start
        for was, now in zip(before, after):
            cpu = sum(c - was.get(pid, (0.0, 0))[0] for pid, (c, _) in now.items())
            switches = sum(s - was.get(pid, (0.0, 0))[1] for pid, (_, s) in now.items())
            result["cpu_percent"].append(round(100.0 * cpu / span, 1))
            result["switches_per_s"].append(round(switches / span, 1))
        # Full size means at both ends of the span: a sender may step down meanwhile.
        result["all_full_size"] = result["all_full_size"] and all(full(w) for w in names)
        for who in names:
            seen = ", ".join(f"{t or '?'} {w}x{h}" for t, w, h in relay.sizes(who)) or "none"
            result["sizes"].append(f"{who}: {seen}")
        return result
    finally:
        if runner is not None:
            # What each page said last, for a look after a run that went wrong.
            (args.folder / "reports.json").write_text(json.dumps(
                {"reports": relay.reports, "problems": relay.problems}, indent=1))
        for browser in browsers:
            try:
                os.killpg(browser.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        for browser in browsers:
            try:
                browser.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(browser.pid, signal.SIGKILL)
                browser.wait()
        if runner is not None:
            await runner.cleanup()
        if devserver.returncode is None:
            devserver.terminate()
            try:
                await asyncio.wait_for(devserver.wait(), 10)
            except asyncio.TimeoutError:
                devserver.kill()
                await devserver.wait()


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--people", type=int, default=3, choices=range(2, len(NAMES) + 1))
    parser.add_argument("--video", type=pathlib.Path, default=None,
                        help="Y4M file the fake camera sends; no camera without it")
    parser.add_argument("--audio", type=pathlib.Path, action="append", required=True,
                        help="WAV file each person's fake microphone sends, one per person")
    parser.add_argument("--floor-kbps", type=int, default=0,
                        help="the least rate a video's sender may fall to (0: its own estimate's)")
    parser.add_argument("--folder", type=pathlib.Path, required=True)
    parser.add_argument("--wait", type=float, default=100.0)
    parser.add_argument("--span", type=float, default=20.0)
    args = parser.parse_args(argv)
    if len(args.audio) != args.people:
        parser.error("give one --audio file per person")
    if not shutil.which(CHROMIUM):
        print(json.dumps({"problem": "Chromium is not installed (scripts/install-deps --bench)"}))
        return 0
    if loopback_only():
        # A namespace of our own (unshare --net): its loopback starts down.
        subprocess.run(["ip", "link", "set", "lo", "up"], check=False)
    args.folder.mkdir(parents=True, exist_ok=True)
    print(json.dumps(asyncio.run(run(args))), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
