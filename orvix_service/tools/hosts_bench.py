"""A benchmark of the service on one host and on two: sign-ins per second, and the latency of
a room list with 1,000 rooms, on SQLite (one process) and on PostgreSQL (one process, then two
processes on one database), in one run:

    /usr/bin/python3 -m orvix_service.tools.hosts_bench [--sign-ins 3000] [--rooms 1000]
                                                        [--lists 300] [--clients 4]

Everything runs on this machine, as a team runs it: each service a `python3 -m orvix_service`
process from its config file (on 127.0.0.2 and 127.0.0.3), PostgreSQL 15 started in a
temporary folder, the development server's media server, and an SMTP sink the codes are read
from. The people signing in are driven by `--clients` processes of their own, so that the
clients are not what limits the figure; each comes from its own network (X-Forwarded-For
through a trusted proxy), so the per-client limits do not stop the run. The sign-ins of two
processes should be at least 1.6 times those of one on PostgreSQL; the figures depend on the
machine and what else runs on it.
"""

from __future__ import annotations

import argparse
import asyncio
import email
import email.policy
import multiprocessing
import os
import pathlib
import re
import statistics
import sys
import tempfile
import time

import aiohttp
from aiosmtpd.controller import Controller

from orvix_service.tests.conftest import media_server
from orvix_service.tests.postgres_server import PostgresServer
from orvix_service.tests.service_hosts import ServiceHost, free_port

HOSTS = ("127.0.0.2", "127.0.0.3")
# Room enough for a benchmark's thousands of sign-ins from one machine.
LIMITS = "\n[limits]\n" + "".join(f"{name} = 1000000\n" for name in (
    "mail_per_account_hour", "mail_per_account_day", "mail_per_address_hour",
    "mail_per_address_day", "connections_per_address", "rooms_per_account"))
CODE = re.compile(r"code is (\d{6})")


class CodeSink:
    """An SMTP server that files each sign-in code in `folder`, named for its address, where the
    client process of that person picks it up."""

    def __init__(self, port: int, folder: str):
        self.folder = folder
        self.controller = Controller(self, hostname="127.0.0.1", port=port)

    async def handle_DATA(self, server, session, envelope):
        message = email.message_from_bytes(envelope.content, policy=email.policy.default)
        found = CODE.search(message.get_body(("plain",)).get_content())
        path = os.path.join(self.folder, envelope.rcpt_tos[0])
        with open(path + ".new", "w") as f:
            f.write(found.group(1) if found else "")
        os.replace(path + ".new", path)
        return "250 OK"


async def _mailed_code(folder: str, address: str) -> str:
    path = os.path.join(folder, address)
    for _ in range(6000):  # 30 s
        if os.path.exists(path):
            with open(path) as f:
                return f.read()
        await asyncio.sleep(0.005)
    raise TimeoutError(f"no code reached {address}")


def _client(index: int, origins: list[str], count: int, concurrency: int, folder: str,
            results):
    """One client process: `count` people sign in, spread over `origins`."""
    async def run():
        limit = asyncio.Semaphore(concurrency)
        failures = 0
        async with aiohttp.ClientSession(connector=aiohttp.TCPConnector(limit=0)) as http:
            async def sign_in(n: int) -> None:
                nonlocal failures
                address = f"c{index}-{n}@example.org"
                network = index * count + n
                headers = {"X-Orvix": "1",
                           "X-Forwarded-For": f"10.{network // 250 % 250}.{network % 250}.1"}
                api = origins[n % len(origins)] + "/api"
                async with limit:
                    try:
                        async with http.post(api + "/auth/request", json={"email": address},
                                             headers=headers) as answer:
                            asked = await answer.json(content_type=None)
                            if answer.status != 200:
                                failures += 1
                                return
                        code = await _mailed_code(folder, address)
                        async with http.post(api + "/auth/verify", headers=headers,
                                             json={"id": asked["id"], "code": code}) as answer:
                            await answer.read()
                            failures += answer.status != 200
                    except aiohttp.ClientError:  # counted, and the run goes on
                        failures += 1

            results.put(("ready", index))
            start = time.perf_counter()
            await asyncio.gather(*(sign_in(n) for n in range(count)))
            results.put(("done", index, time.perf_counter() - start, failures))
    asyncio.run(run())


async def room_lists(origins: list[str], rooms: int, lists: int,
                     mail_codes: dict) -> list[float]:
    """Seconds of each of `lists` room lists of one person in `rooms` rooms, four at a time."""
    async with aiohttp.ClientSession(connector=aiohttp.TCPConnector(limit=0)) as http:
        headers = {"X-Orvix": "1"}
        address = "owner@example.org"
        async with http.post(origins[0] + "/api/auth/request", json={"email": address},
                             headers=headers) as answer:
            asked = await answer.json()
            assert answer.status == 200, asked
        for _ in range(500):
            if address in mail_codes:
                break
            await asyncio.sleep(0.01)
        async with http.post(origins[-1] + "/api/auth/verify", headers=headers,
                             json={"id": asked["id"], "code": mail_codes[address]}) as answer:
            token = (await answer.json())["token"]
        headers["Authorization"] = "Bearer " + token
        limit = asyncio.Semaphore(16)

        async def create(i: int):
            async with limit:
                async with http.post(origins[i % len(origins)] + "/api/rooms",
                                     json={"name": f"Room {i}"}, headers=headers) as answer:
                    assert answer.status == 200, await answer.text()
        await asyncio.gather(*(create(i) for i in range(rooms)))

        timings = []
        limit = asyncio.Semaphore(4)

        async def room_list(i: int):
            async with limit:
                start = time.perf_counter()
                async with http.get(origins[i % len(origins)] + "/api/rooms",
                                    headers=headers) as answer:
                    listed = await answer.json()
                timings.append(time.perf_counter() - start)
                assert len(listed) == rooms, len(listed)
        await asyncio.gather(*(room_list(i) for i in range(lists)))
        return timings


class OwnerSink:
    """The SMTP sink of the room-list part: it keeps the code of each address."""

    def __init__(self):
        self.codes: dict[str, str] = {}
        self.port = free_port("127.0.0.1")
        self.controller = Controller(self, hostname="127.0.0.1", port=self.port)

    async def handle_DATA(self, server, session, envelope):
        message = email.message_from_bytes(envelope.content, policy=email.policy.default)
        found = CODE.search(message.get_body(("plain",)).get_content())
        self.codes[envelope.rcpt_tos[0]] = found.group(1) if found else ""
        return "250 OK"


async def one_setup(name: str, database: str, processes: int, media_url: str, folder, args):
    print(f"{name}: starting {processes} service process(es)", file=sys.stderr)
    # Sign-ins and room lists each have a sink of their own, so the services are started once
    # for each part, mailing to its sink.
    port = free_port("127.0.0.1")
    part_folder = pathlib.Path(tempfile.mkdtemp(dir=folder))
    hosts = [ServiceHost(part_folder, HOSTS[i], database, media_url, port,
                         trusted_proxies=("127.0.0.0/8",), extra=LIMITS)
             for i in range(processes)]
    try:
        await asyncio.gather(*(h.start() for h in hosts))
        origins = [h.url for h in hosts]
        rate, failed = await asyncio.to_thread(sign_ins, port, origins, args)
    finally:
        await asyncio.gather(*(h.stop() for h in hosts))

    owner = OwnerSink()
    owner.controller.start()
    part_folder = pathlib.Path(tempfile.mkdtemp(dir=folder))
    hosts = [ServiceHost(part_folder, HOSTS[i], database, media_url, owner.port, extra=LIMITS)
             for i in range(processes)]
    try:
        await asyncio.gather(*(h.start() for h in hosts))
        timings = await room_lists([h.url for h in hosts], args.rooms, args.lists, owner.codes)
    except BaseException:
        for h in hosts:
            sys.stderr.write("".join(h.log))
        raise
    finally:
        await asyncio.gather(*(h.stop() for h in hosts))
        owner.controller.stop()
    cuts = statistics.quantiles(timings, n=100, method="inclusive")
    return rate, failed, cuts[49] * 1000, cuts[98] * 1000


def sign_ins(port: int, origins: list[str], args) -> tuple[float, int]:
    """Sign-ins per second of `args.sign_ins` people, and how many failed; the services mail
    their codes to `port`."""
    context = multiprocessing.get_context("spawn")
    results = context.Queue()
    codes = tempfile.TemporaryDirectory(prefix="orvix-bench-codes-")
    sink = CodeSink(port, codes.name)
    sink.controller.start()
    per_client = args.sign_ins // args.clients
    try:
        workers = [context.Process(target=_client,
                                   args=(i, origins, per_client, args.concurrency, codes.name,
                                         results))
                   for i in range(args.clients)]
        for w in workers:
            w.start()
        done = [results.get(timeout=300) for _ in range(2 * args.clients)]
        for w in workers:
            w.join(30)
    finally:
        sink.controller.stop()
        codes.cleanup()
    finished = [d for d in done if d[0] == "done"]
    # The clients start within a moment of each other; the slowest one's time is the run's.
    seconds = max(d[2] for d in finished)
    return per_client * args.clients / seconds, sum(d[3] for d in finished)


async def run(args) -> int:
    folder = tempfile.TemporaryDirectory(prefix="orvix-hosts-bench-")
    postgres = PostgresServer()
    try:
        await asyncio.to_thread(postgres.start)
        async with media_server() as media:
            setups = [
                ("SQLite, 1 process", os.path.join(folder.name, "orvix.db"), 1),
                ("PostgreSQL, 1 process", postgres.url(postgres.new_database()), 1),
                ("PostgreSQL, 2 processes", postgres.url(postgres.new_database()), 2),
            ]
            figures = []
            for name, database, processes in setups:
                figures.append((name, *await one_setup(name, database, processes, media.url,
                                                       folder.name, args)))
    finally:
        await asyncio.to_thread(postgres.close)
        folder.cleanup()
    print(f"{args.sign_ins} sign-ins ({args.clients} client processes, {args.concurrency} at a "
          f"time each); room list of one person in {args.rooms} rooms, {args.lists} times, "
          f"4 at a time; {os.cpu_count()} processors")
    print(f"{'setup':<26}{'sign-ins/s':>11}{'failed':>8}{'list p50 ms':>13}{'list p99 ms':>13}")
    for name, rate, failed, p50, p99 in figures:
        print(f"{name:<26}{rate:>11.0f}{failed:>8}{p50:>13.1f}{p99:>13.1f}")
    one, two = figures[1][1], figures[2][1]
    print(f"two processes on PostgreSQL: {two / one:.2f} times the sign-ins of one "
          f"(the goal: at least 1.6)")
    return 0


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(prog="python3 -m orvix_service.tools.hosts_bench")
    parser.add_argument("--sign-ins", type=int, default=3000)
    parser.add_argument("--rooms", type=int, default=1000)
    parser.add_argument("--lists", type=int, default=300)
    parser.add_argument("--clients", type=int, default=4)
    parser.add_argument("--concurrency", type=int, default=32)
    return asyncio.run(run(parser.parse_args(argv)))


if __name__ == "__main__":
    sys.exit(main())
