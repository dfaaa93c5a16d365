"""Sign-in codes under attack: asking again cannot multiply the guesses, odd input is refused
with a 4xx and counted, and what the service keeps of sign-ins and mail stays bounded."""

from __future__ import annotations

import aiohttp
import pytest

from devserver.service import outbox as dev_outbox
from devserver.service.outbox import Outbox
from orvix_service import state as service_state
from orvix_service.clock import Clock
from orvix_service.sqlite_store import SqliteStore
from orvix_service.state import ApiError, ServiceState
from devserver.tests.conftest import async_test
from devserver.tests.service_client import Api, devserver, devserver_api


@async_test
async def test_codes_per_address_are_limited_and_a_new_code_replaces_the_old(pb):
    async with devserver_api() as (server, api):
        asked = []
        for _ in range(service_state.CODES_PER_ADDRESS):
            asked.append(await api.ok("POST", "/auth/request", {"email": "ann@example.org"}))
            _, mail = await api.controls("GET", "/codes?email=ann@example.org")
        status, refused = await api.call("POST", "/auth/request", {"email": "ann@example.org"})
        assert status == 429 and refused["error"]
        # Another address is not held up by Ann's.
        await api.ok("POST", "/auth/request", {"email": "bob@example.org"})

        # Only the newest code counts: the earlier request is gone, its code with it.
        status, _ = await api.call("POST", "/auth/verify", {"id": asked[0]["id"],
                                                            "code": mail["code"]})
        assert status == 400
        # A code in other characters is a wrong code like any other and uses up a try.
        for code in ("１２３４５６", "ß" * 6, "12 34"):
            status, wrong = await api.call("POST", "/auth/verify",
                                           {"id": asked[-1]["id"], "code": code})
            assert status == 400 and wrong["error"], code
        stored = server.store.sign_in(service_state.token_digest(asked[-1]["id"]))
        assert stored.failures == 3
        await api.ok("POST", "/auth/verify", {"id": asked[-1]["id"], "code": mail["code"]})

        # When the code's lifetime has passed, the address may ask again.
        await api.controls("POST", "/clock", {"advance": service_state.CODE_TTL + 1})
        await api.ok("POST", "/auth/request", {"email": "ann@example.org"})


@async_test
async def test_codes_per_client_are_limited(pb):
    async with devserver_api() as (_, api):
        statuses = [(await api.call("POST", "/auth/request", {"email": f"p{i}@example.org"}))[0]
                    for i in range(service_state.CODES_PER_CLIENT + 2)]
        assert statuses == [200] * service_state.CODES_PER_CLIENT + [429, 429]
        await api.controls("POST", "/clock", {"advance": service_state.CLIENT_WINDOW + 1})
        await api.ok("POST", "/auth/request", {"email": "late@example.org"})


def _state(clock: Clock) -> tuple[ServiceState, Outbox]:
    outbox = Outbox()
    return ServiceState(SqliteStore(), media=None, clock=clock, web_origin="http://127.0.0.1",
                        media_url="ws://127.0.0.1", mint=lambda *_: "", mailer=outbox), outbox


@async_test
async def test_expired_sign_ins_are_pruned_and_the_outbox_is_bounded():
    clock = Clock(start=1_800_000_000)
    state, outbox = _state(clock)
    for i in range(dev_outbox.MAX_OUTBOX + 50):
        await state.request_code({"email": f"p{i}@example.org"}, client=f"c{i}")
        if i % 20 == 19:
            clock.advance(service_state.CODE_TTL)  # the codes so far expire
    assert len(outbox.mails) == dev_outbox.MAX_OUTBOX
    assert outbox.mails[-1]["to"] == f"p{dev_outbox.MAX_OUTBOX + 49}@example.org"
    db = state.store.db
    assert db.execute("SELECT COUNT(*) FROM sign_ins").fetchone()[0] <= 20
    # The limits count each request (three for codes, two for the address's mail): events are
    # kept for the longest window, a day, and then go.
    clock.advance(service_state.EVENT_HORIZON)
    await state.request_code({"email": "late@example.org"}, client="late")
    assert db.execute("SELECT COUNT(*) FROM events").fetchone()[0] == 5


@async_test
async def test_a_clock_move_that_is_not_a_number_is_refused(pb):
    async with devserver_api() as (server, api):
        _, before = await api.controls("GET", "/clock")
        for raw in ('{"advance": NaN}', '{"set": Infinity}', '{"advance": -Infinity}',
                    '{"set": true}', '{"advance": "60"}', '{"set": 1e400}'):
            async with api.http.post(server.control_url + "/clock", data=raw) as answer:
                assert answer.status == 400, raw
        _, after = await api.controls("GET", "/clock")
        assert abs(after["now"] - before["now"]) < 5
        # The service still answers with its clock intact.
        await api.ok("POST", "/auth/request", {"email": "ann@example.org"})


@async_test
async def test_other_loopback_addresses_are_the_same_client(pb):
    async with devserver() as server:
        origin = server.origins.urls()[0]
        statuses = []
        for i in range(service_state.CODES_PER_CLIENT + 2):
            # Each request from another source address of this host.
            connector = aiohttp.TCPConnector(local_addr=(f"127.0.0.{2 + i}", 0))
            async with aiohttp.ClientSession(connector=connector) as http:
                api = Api(http, origin, server.control_url)
                statuses.append((await api.call("POST", "/auth/request",
                                                {"email": f"p{i}@example.org"}))[0])
        assert statuses == [200] * service_state.CODES_PER_CLIENT + [429, 429]


@pytest.mark.parametrize("remote, key", [
    ("127.0.0.1", "loopback"), ("127.8.9.10", "loopback"), ("::1", "loopback"),
    ("::ffff:127.0.0.2", "loopback"), ("203.0.113.7", "203.0.113.0/24"),
    ("203.0.113.200", "203.0.113.0/24"), ("::ffff:203.0.113.9", "203.0.113.0/24"),
    ("2001:db8:1:2:aaaa::1", "2001:db8:1:2::/64"), ("2001:db8:1:2:bbbb::9", "2001:db8:1:2::/64"),
    ("", ""),
])
def test_clients_count_by_their_network(remote, key):
    assert service_state.client_key(remote) == key


@async_test
async def test_someone_else_asking_and_guessing_does_not_lock_the_owner_out():
    clock = Clock(start=1_800_000_000)
    state, outbox = _state(clock)
    # Ann signed in from her network before.
    earlier = await state.request_code({"email": "ann@example.org"}, client="198.51.100.4")
    await state.verify({"id": earlier["id"], "code": outbox.mails[-1]["code"]})
    owner = await state.request_code({"email": "ann@example.org"}, client="198.51.100.4")
    owner_code = outbox.mails[-1]["code"]
    # Another client asks for Ann's address as often as it may and guesses each code away,
    # until the guesses all strangers may make for her address are used up.
    for _ in range(service_state.CODES_PER_ADDRESS):
        theirs = await state.request_code({"email": "ann@example.org"}, client="203.0.113.7")
        for guess in range(service_state.CODE_ATTEMPTS):
            with pytest.raises(ApiError) as wrong:
                await state.verify({"id": theirs["id"], "code": f"x{guess}"})
            assert wrong.value.status in (400, 429)
    with pytest.raises(ApiError) as refused:
        await state.request_code({"email": "ann@example.org"}, client="203.0.113.8")
    assert refused.value.status == 429
    # Ann's own code still signs her in, and she may still ask for a new one.
    assert (await state.verify({"id": owner["id"], "code": owner_code}))["token"]
    await state.request_code({"email": "ann@example.org"}, client="198.51.100.4")
