"""A benchmark of the service under load and under attack, on loopback:

    /usr/bin/python3 -m orvix_service.tools.bench [--tree PATH] [--sign-ins 300]

The service runs as a team runs it, `python3 -m orvix_service --config …`, from the source tree
`--tree` (this one by default: give another checkout to measure an older service the same
way), on a SQLite file in a temporary folder, with its descriptors limited as its systemd unit
limits them (`--files`). Mail goes to an SMTP sink in this process, calls to the development
server's media server. It prints:

- sign-ins per second (code asked, read from the mail, checked), one at a time and 64 at a
  time, each sign-in from its own network (X-Forwarded-For through a trusted proxy);
- the latency of a room list of an account with 1,000 rooms;
- the latency of another person's room list while 4 clients send the largest body the
  service takes before sign-in, over and over, and 1,000 idle connections are held open.
"""

from __future__ import annotations

import argparse
import asyncio
import pathlib
import statistics
import sys
import tempfile
import time

import aiohttp

from orvix_service.tests.conftest import mail_sink, media_server, write_service_config
from orvix_service.tests.service_hosts import service_process

HERE = pathlib.Path(__file__).resolve().parents[2]
# The attackers connect from addresses of their own, not the trusted proxy's: one holds idle
# connections, the other sends bodies.
IDLER, SENDER = "127.0.0.3", "127.0.0.4"
# Each sign-in from a network of its own, through the trusted proxy's X-Forwarded-For.
LISTEN = 'trusted_proxies = ["127.0.0.1/32"]'
LIMITS = "[limits]\nrooms_per_account = 5000\n"


def percentiles(samples: list[float]) -> str:
    cuts = statistics.quantiles(samples, n=100, method="inclusive")
    return (f"p50 {cuts[49] * 1000:.1f} ms, p99 {cuts[98] * 1000:.1f} ms, "
            f"max {max(samples) * 1000:.1f} ms ({len(samples)} requests)")


class Bench:
    def __init__(self, url: str, sink, http: aiohttp.ClientSession):
        self.api, self.sink, self.http = url + "/api", sink, http

    async def call(self, method: str, path: str, body=None, token=None, network=None):
        headers = {"X-Orvix": "1"}
        if token:
            headers["Authorization"] = "Bearer " + token
        if network:
            headers["X-Forwarded-For"] = network
        async with self.http.request(method, self.api + path, json=body,
                                     headers=headers) as answer:
            payload = await answer.json(content_type=None)
            if answer.status != 200:
                raise RuntimeError(f"{method} {path}: {answer.status} {payload}")
            return payload

    async def sign_in(self, i: int) -> str:
        address, network = f"person{i}@example.org", f"10.{i // 250 % 250}.{i % 250}.1"
        asked = await self.call("POST", "/auth/request", {"email": address}, network=network)
        for _ in range(2000):  # the sink files each mail on its own thread
            if address in self.sink.latest:
                break
            await asyncio.sleep(0.001)
        answer = await self.call("POST", "/auth/verify",
                                 {"id": asked["id"], "code": self.sink.code_for(address)},
                                 network=network)
        return answer["token"]

    async def sign_ins_per_second(self, count: int, at_once: int, first: int) -> float:
        limit = asyncio.Semaphore(at_once)

        async def one(i):
            async with limit:
                await self.sign_in(first + i)
        start = time.perf_counter()
        await asyncio.gather(*(one(i) for i in range(count)))
        return count / (time.perf_counter() - start)

    async def list_latency(self, token: str, count: int) -> list[float]:
        samples = []
        for _ in range(count):
            start = time.perf_counter()
            await self.call("GET", "/rooms", token=token)
            samples.append(time.perf_counter() - start)
        return samples


async def largest_bodies(url: str, size: int, until: float) -> int:
    """Posts a `size`-byte JSON body to the sign-in route, again and again; how many went."""
    body = b'{"email": "' + b"x" * (size - 14) + b'"}'
    sent = 0
    connector = aiohttp.TCPConnector(local_addr=(SENDER, 0))
    async with aiohttp.ClientSession(connector=connector) as http:
        while time.monotonic() < until:
            try:
                async with http.post(url + "/api/auth/request", data=body, headers={
                        "X-Orvix": "1", "Content-Type": "application/json"}) as answer:
                    await answer.read()
                sent += 1
            except aiohttp.ClientError:
                await asyncio.sleep(0.01)
    return sent


async def idle_connections(url: str, count: int, until: float, held: list) -> None:
    """Keeps up to `count` connections open that never send a byte, opening new ones as the
    service closes them."""
    host, port = url.rsplit("/", 1)[1].split(":")
    open_ = []
    while time.monotonic() < until:
        open_ = [(r, w) for r, w in open_ if not r.at_eof() and not w.is_closing()]
        if open_:
            held.append(len(open_))  # what was still open half a second after opening
        while len(open_) < count and time.monotonic() < until:
            try:
                open_.append(await asyncio.wait_for(
                    asyncio.open_connection(host, int(port), local_addr=(IDLER, 0)), 1))
            except (OSError, asyncio.TimeoutError):
                break
        await asyncio.sleep(0.5)
    for _, writer in open_:
        writer.close()


async def run(tree: pathlib.Path, sign_ins: int, files: int, body: int) -> None:
    folder = pathlib.Path(tempfile.mkdtemp(prefix="orvix-bench-"))
    with mail_sink() as sink:
        async with media_server() as media:
            config = write_service_config(folder / "orvix.db", media.url, sink.port, LIMITS,
                                          LISTEN)
            async with service_process(config, tree, files) as (url, log), \
                    aiohttp.ClientSession(connector=aiohttp.TCPConnector(limit=64)) as http:
                bench = Bench(url, sink, http)
                print(f"service from {tree}")
                one = await bench.sign_ins_per_second(sign_ins, 1, 0)
                many = await bench.sign_ins_per_second(sign_ins, 64, sign_ins)
                print(f"sign-ins: {one:.0f}/s one at a time, {many:.0f}/s 64 at a time "
                      f"({sign_ins} each)")

                owner = await bench.sign_in(10_000)
                limit = asyncio.Semaphore(16)

                async def make(i):
                    async with limit:
                        await bench.call("POST", "/rooms", {"name": f"Room {i}"}, token=owner)
                await asyncio.gather(*(make(i) for i in range(1000)))
                print("room list of 1,000 rooms:", percentiles(
                    await bench.list_latency(owner, 200)))

                other = await bench.sign_in(10_001)
                for i in range(5):
                    await bench.call("POST", "/rooms", {"name": f"Mine {i}"}, token=other)
                quiet = await bench.list_latency(other, 200)
                print("another person's room list, quiet:", percentiles(quiet))
                until = time.monotonic() + 15
                held: list[int] = []
                attack = [asyncio.ensure_future(idle_connections(url, 1000, until, held))]
                await asyncio.sleep(2)  # the idle ones first
                attack += [asyncio.ensure_future(largest_bodies(url, body, until))
                           for _ in range(4)]
                await asyncio.sleep(1)
                samples = []
                while time.monotonic() < until - 1:
                    start = time.perf_counter()
                    try:
                        async with asyncio.timeout(10):
                            await bench.call("GET", "/rooms", token=other)
                        samples.append(time.perf_counter() - start)
                    except (RuntimeError, aiohttp.ClientError, TimeoutError) as e:
                        samples.append(time.perf_counter() - start)
                        print(f"  failed after {samples[-1]:.1f} s:", type(e).__name__,
                              str(e)[:100])
                bodies = await asyncio.gather(*attack)
                print(f"another person's room list under attack: {percentiles(samples)}; "
                      f"{sum(bodies[1:])} bodies of {body} bytes sent; of 1,000 idle connections "
                      f"kept opening, {min(held or [0])}..{max(held or [0])} were open")
            text = log.decode(errors="replace")
            print(f"service log: {len(text)} bytes, {text.count('Traceback')} tracebacks")


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(prog="python3 -m orvix_service.tools.bench")
    parser.add_argument("--tree", type=pathlib.Path, default=HERE,
                        help="the source tree whose service is measured")
    parser.add_argument("--sign-ins", type=int, default=300)
    parser.add_argument("--files", type=int, default=65536,
                        help="the service's descriptor limit (its unit's LimitNOFILE)")
    parser.add_argument("--body", type=int, default=16 * 1024,
                        help="the largest body the service takes before sign-in")
    args = parser.parse_args(argv)
    asyncio.run(run(args.tree.resolve(), args.sign_ins, args.files, args.body))
    return 0


if __name__ == "__main__":
    sys.exit(main())
