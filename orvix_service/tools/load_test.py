"""A load test of the service on loopback: many sign-ins by mail, then rooms made and joined.

    /usr/bin/python3 -m orvix_service.tools.load_test [--sign-ins 1000] [--rooms 200]
                                                      [--concurrency 32]

Everything runs on this machine: the service on a SQLite file in a temporary folder, an SMTP
sink (python3-aiosmtpd) that the codes are read from, and the development server's media
server. Each client comes from its own network (X-Forwarded-For through a trusted proxy), as
the people of a team would, so the per-client limits do not stop the run. It prints the
latency percentiles of each request.
"""

from __future__ import annotations

import argparse
import asyncio
import ipaddress
import pathlib
import resource
import statistics
import sys
import tempfile
import time

import aiohttp

from orvix_service.tests.conftest import mail_sink, media_server, service, service_config


class Timings:
    def __init__(self):
        self.samples: dict[str, list[float]] = {}

    async def timed(self, what: str, request):
        start = time.perf_counter()
        async with request as answer:
            body = await answer.json(content_type=None)
            self.samples.setdefault(what, []).append(time.perf_counter() - start)
            if answer.status != 200:
                raise RuntimeError(f"{what}: {answer.status} {body}")
            return body

    def report(self) -> str:
        lines = [f"{'request':<16}{'count':>7}{'p50 ms':>9}{'p90 ms':>9}{'p99 ms':>9}"
                 f"{'max ms':>9}"]
        for what, samples in self.samples.items():
            cuts = statistics.quantiles(samples, n=100, method="inclusive")
            lines.append(f"{what:<16}{len(samples):>7}{cuts[49] * 1000:>9.1f}"
                         f"{cuts[89] * 1000:>9.1f}{cuts[98] * 1000:>9.1f}"
                         f"{max(samples) * 1000:>9.1f}")
        return "\n".join(lines)


async def run(sign_ins: int, rooms: int, concurrency: int) -> None:
    folder = tempfile.TemporaryDirectory(prefix="orvix-load-")
    timings = Timings()
    limit = asyncio.Semaphore(concurrency)
    with mail_sink() as sink:
        async with media_server() as media:
            config = service_config(pathlib.Path(folder.name) / "orvix.db", media.url, sink.port)
            config.trusted_proxies = [ipaddress.ip_network("127.0.0.1/32")]
            async with service(config) as running, aiohttp.ClientSession(
                    connector=aiohttp.TCPConnector(limit=concurrency)) as http:
                api = running.url + "/api"

                async def sign_in(i: int) -> str:
                    address = f"person{i}@example.org"
                    headers = {"X-Orvix": "1",
                               "X-Forwarded-For": f"10.{i // 250}.{i % 250}.1"}
                    async with limit:
                        asked = await timings.timed("auth/request", http.post(
                            api + "/auth/request", json={"email": address}, headers=headers))
                        while address not in sink.latest:  # the sink's thread files it
                            await asyncio.sleep(0.005)
                        answer = await timings.timed("auth/verify", http.post(
                            api + "/auth/verify", headers=headers,
                            json={"id": asked["id"], "code": sink.code_for(address)}))
                        return answer["token"]

                async def make_room(token: str, i: int) -> None:
                    headers = {"X-Orvix": "1", "Authorization": "Bearer " + token}
                    async with limit:
                        room = await timings.timed("rooms (create)", http.post(
                            api + "/rooms", json={"name": f"Room {i}"}, headers=headers))
                        await timings.timed("join", http.post(
                            api + "/join", json={"room": room["id"]}, headers=headers))
                        await timings.timed("rooms (list)", http.get(api + "/rooms",
                                                                     headers=headers))

                cpu = resource.getrusage(resource.RUSAGE_SELF)
                start = time.perf_counter()
                tokens = await asyncio.gather(*(sign_in(i) for i in range(sign_ins)))
                signed_in = time.perf_counter()
                await asyncio.gather(*(make_room(tokens[i % len(tokens)], i)
                                       for i in range(rooms)))
                done = time.perf_counter()
                used = resource.getrusage(resource.RUSAGE_SELF)
    folder.cleanup()
    print(timings.report())
    print(f"{sign_ins} sign-ins in {signed_in - start:.1f} s "
          f"({sign_ins / (signed_in - start):.0f}/s), {rooms} rooms made and joined in "
          f"{done - signed_in:.1f} s; concurrency {concurrency}")
    print(f"CPU time of this process (service, SMTP sink, media server and clients together): "
          f"{used.ru_utime - cpu.ru_utime + used.ru_stime - cpu.ru_stime:.1f} s")


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(prog="python3 -m orvix_service.tools.load_test")
    parser.add_argument("--sign-ins", type=int, default=1000)
    parser.add_argument("--rooms", type=int, default=200)
    parser.add_argument("--concurrency", type=int, default=32)
    args = parser.parse_args(argv)
    asyncio.run(run(args.sign_ins, args.rooms, args.concurrency))
    return 0


if __name__ == "__main__":
    sys.exit(main())
