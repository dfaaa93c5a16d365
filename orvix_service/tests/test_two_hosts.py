"""Two service hosts on one PostgreSQL database, as a team runs them for failover: each a
`python3 -m orvix_service` process started from its config file, on 127.0.0.2 and 127.0.0.3,
mailing through the SMTP sink, the development server's media server behind them. A request
may land on either host; a host killed mid-write loses nothing it acknowledged; the database
restarted under load is a 503 the program shows while it lasts, and nobody restarts a host; a
host without its database says it is not healthy, so that the program moves to the other."""

from __future__ import annotations

import asyncio
import contextlib
import os
import time

import aiohttp

from orvix_service import state
from orvix_service.tests.conftest import async_test, mail_sink, media_server
from orvix_service.tests.postgres_server import PostgresServer
from orvix_service.tests.service_hosts import ServiceHost
from orvix_service.tests.team_client import Client

REQUEST_TIMEOUT = 20  # no request may hang: each is given this long, then the test fails
UNAVAILABLE = "The service cannot reach its database. Try again in a moment."


@contextlib.asynccontextmanager
async def two_hosts(tmp_path, database_url: str, extra: str = ""):
    with mail_sink() as sink:
        async with media_server() as media:
            hosts = [ServiceHost(tmp_path, address, database_url, media.url, sink.port,
                                 extra=extra)
                     for address in ("127.0.0.2", "127.0.0.3")]
            timeout = aiohttp.ClientTimeout(total=REQUEST_TIMEOUT)
            try:
                await asyncio.gather(*(h.start() for h in hosts))
                async with aiohttp.ClientSession(timeout=timeout) as http:
                    yield hosts, [Client(http, h.url, sink) for h in hosts], sink
            finally:
                await asyncio.gather(*(h.stop() for h in hosts))


async def mailed_code(sink, address: str, earlier) -> str:
    for _ in range(250):  # the sink files each mail on its own thread
        if sink.latest.get(address) is not earlier:
            return sink.code_for(address)
        await asyncio.sleep(0.02)
    raise AssertionError(f"no mail reached {address}")


@async_test
async def test_a_request_may_land_on_either_host(tmp_path, postgres):
    async with two_hosts(tmp_path, postgres.url(postgres.new_database())) as (_, (a, b), sink):
        # A code asked on one host is verified on the other, and the session works on both.
        address = "ann@example.org"
        asked = await a.ok("POST", "/auth/request", {"email": address})
        code = await mailed_code(sink, address, None)
        signed_in = await b.ok("POST", "/auth/verify", {"id": asked["id"], "code": code})
        token = signed_in["token"]
        assert (await a.ok("GET", "/auth/me", token=token))["email"] == address
        room = await b.ok("POST", "/rooms", {"name": "Team"}, token)
        assert [r["id"] for r in await a.ok("GET", "/rooms", token=token)] == [room["id"]]
        joined = await a.ok("POST", "/join", {"room": room["id"]}, token)
        assert joined["identity"] == signed_in["principal"]["id"]

        # A code's wrong tries count on both hosts together.
        asked = await a.ok("POST", "/auth/request", {"email": "bob@example.org"})
        for i in range(state.CODE_ATTEMPTS):
            status, _ = await (a, b)[i % 2].call("POST", "/auth/verify",
                                                 {"id": asked["id"], "code": "000000"})
            assert status == 400
        code = await mailed_code(sink, "bob@example.org", None)
        status, _ = await b.call("POST", "/auth/verify", {"id": asked["id"], "code": code})
        assert status == 400, "the right code worked after every try was used on two hosts"

        # The sign-in limits count once for both hosts: asking alternately, the first refusal
        # comes where one host alone would refuse, and the other host refuses too.
        answers = []
        for i in range(3 * state.CODES_PER_ADDRESS):
            status, _ = await (a, b)[i % 2].call("POST", "/auth/request",
                                                 {"email": "cy@example.org"})
            answers.append(status)
            if status == 429:
                break
        assert answers == [200] * state.CODES_PER_ADDRESS + [429], answers
        for host in (a, b):
            status, _ = await host.call("POST", "/auth/request", {"email": "cy@example.org"})
            assert status == 429

        # Signing out on one host ends the session on the other.
        await b.ok("POST", "/auth/logout", {}, token)
        status, _ = await a.call("GET", "/auth/me", token=token)
        assert status == 401


async def sign_in(client: Client, sink, address: str) -> str:
    earlier = sink.latest.get(address)
    asked = await client.ok("POST", "/auth/request", {"email": address})
    code = await mailed_code(sink, address, earlier)
    return (await client.ok("POST", "/auth/verify", {"id": asked["id"], "code": code}))["token"]


# Kills of a host, each in the middle of a burst of writes (ORVIX_KILLS runs it more often).
KILLS = int(os.environ.get("ORVIX_KILLS", "5"))
WRITES = 100


@async_test
async def test_a_host_killed_during_writes_loses_none_it_acknowledged(tmp_path, postgres):
    # One owner makes every room: as many as the bursts need.
    many_rooms = f"\n[limits]\nrooms_per_account = {KILLS * WRITES}\n"
    async with two_hosts(tmp_path, postgres.url(postgres.new_database()), many_rooms) as (
            hosts, apis, sink):
        acknowledged: dict[str, str] = {}  # room name -> id
        token = await sign_in(apis[1], sink, "owner@example.org")
        tokens = [token]
        for kill in range(KILLS):
            answered = asyncio.Event()
            this_burst = []

            async def create(i: int):
                name = f"Room {kill}-{i}"
                try:
                    status, room = await apis[i % 2].call("POST", "/rooms", {"name": name},
                                                          token)
                except (aiohttp.ClientError, asyncio.TimeoutError):
                    return  # the host went while this was out: it was never acknowledged
                if status == 200:
                    acknowledged[name] = room["id"]
                    this_burst.append(name)
                    if len(this_burst) >= 10:
                        answered.set()
                else:
                    assert status == 503, (status, room)

            burst = asyncio.gather(*(create(i) for i in range(WRITES)))
            await asyncio.wait_for(answered.wait(), REQUEST_TIMEOUT)
            await hosts[0].kill()
            await asyncio.wait_for(burst, REQUEST_TIMEOUT)
            await hosts[0].start()

        listed: dict[str, str] = {}
        for api in apis:
            rooms = [r for token in tokens for r in await api.ok("GET", "/rooms", token=token)]
            names = [r["name"] for r in rooms]
            assert len(names) == len(set(names)), "a write was kept twice"
            listed = {r["name"]: r["id"] for r in rooms}
            missing = {n for n in acknowledged if listed.get(n) != acknowledged[n]}
            assert not missing, f"acknowledged but lost: {sorted(missing)}"
        # Some of each burst went to the host that lived, and some were lost with the other.
        assert KILLS * WRITES // 2 <= len(acknowledged) < KILLS * WRITES


@async_test
async def test_the_database_restarted_under_load_is_a_503_then_service_again(tmp_path):
    database = PostgresServer()
    try:
        database.start()
        async with two_hosts(tmp_path, database.url()) as (hosts, apis, sink):
            token = await sign_in(apis[0], sink, "ann@example.org")
            await apis[1].ok("POST", "/rooms", {"name": "Team"}, token)
            answers: list[tuple[float, int, object]] = []
            running = True

            async def load(api: Client, writes: bool):
                i = 0
                while running:
                    i += 1
                    request = ("PATCH", "/auth/me", {"name": f"Ann {i}"}) if writes and i % 2 \
                        else ("GET", "/rooms", None)
                    status, body = await api.call(*request, token=token)
                    answers.append((time.monotonic(), status, body))
                    await asyncio.sleep(0.01)

            # The program's health probe, as it asks a host before sending people there.
            health: list[tuple[float, int, str]] = []

            async def probe(host: ServiceHost):
                while running:
                    async with apis[0].http.get(host.url + "/api/health") as answer:
                        health.append((time.monotonic(), answer.status, await answer.text()))
                    await asyncio.sleep(0.05)

            loads = [asyncio.ensure_future(load(api, writes))
                     for api in apis for writes in (False, True)]
            loads += [asyncio.ensure_future(probe(host)) for host in hosts]
            await asyncio.sleep(0.5)
            stopping = time.monotonic()
            await asyncio.to_thread(database.stop, "fast")
            down = time.monotonic()
            await asyncio.sleep(2)
            starting = time.monotonic()
            await asyncio.to_thread(database.start)
            up = time.monotonic()
            await asyncio.sleep(2)
            running = False
            await asyncio.wait_for(asyncio.gather(*loads), REQUEST_TIMEOUT)

            assert {status for _, status, _ in answers} <= {200, 503}, answers
            during = [(s, b) for t, s, b in answers if down + 0.3 < t < starting]
            assert during and all(s == 503 and b == {"error": UNAVAILABLE} for s, b in during)
            after = [s for t, s, _ in answers if t > up + 1]
            assert after and set(after) == {200}, after
            before = [(s, b) for t, s, b in health if t < stopping]
            assert before and set(before) == {(200, "ok")}, before
            during = [(s, b) for t, s, b in health if down + 0.3 < t < starting]
            assert during and all(s == 503 and UNAVAILABLE in b for s, b in during), during
            after = [(s, b) for t, s, b in health if t > up + 1]
            assert after and set(after) == {(200, "ok")}, after
            assert all(h.child.returncode is None for h in hosts)
            for api in apis:
                assert [r["name"] for r in await api.ok("GET", "/rooms", token=token)] == \
                    ["Team"]
    finally:
        database.close()
