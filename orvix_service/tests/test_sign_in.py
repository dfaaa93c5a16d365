"""Sign-in under attack: what the database keeps of a pending code signs nobody in, and
strangers on other networks can neither guess without bound nor lock the owner out."""

from __future__ import annotations

import shutil
import sqlite3

import aiohttp

from orvix_service.tests.conftest import (async_test, mail_sink, media_server, service,
                                          service_config, team_service)


@async_test
async def test_a_copy_of_the_database_holds_no_code_or_sign_in_id_that_works(tmp_path):
    database = tmp_path / "orvix.db"
    async with team_service(tmp_path) as (sink, _, _, _, api):
        asked = await api.ok("POST", "/auth/request", {"email": "ann@example.org"})
        code = sink.code_for("ann@example.org")
        copy = tmp_path / "backup.db"
        with sqlite3.connect(database) as db:
            db.execute("PRAGMA wal_checkpoint(FULL)")
        shutil.copy(database, copy)
        with sqlite3.connect(copy) as db:
            rows = db.execute("SELECT id, code FROM sign_ins").fetchall()
            dump = "\n".join(db.iterdump())
        assert len(rows) == 1
        assert asked["id"] not in dump and code not in dump
        # What the copy holds, sent as it stands, is no sign-in.
        stored_id, stored_code = rows[0]
        for attempt in ({"id": stored_id, "code": code},
                        {"id": stored_id, "code": stored_code},
                        {"id": asked["id"], "code": stored_code}):
            status, _ = await api.call("POST", "/auth/verify", attempt)
            assert status == 400, attempt
        await api.ok("POST", "/auth/verify", {"id": asked["id"], "code": code})


LIMITS = """
[limits]
code_tries_per_address = 6
code_tries_per_address_day = 9
mail_per_address_hour = 100
mail_per_address_day = 100
"""


class From:
    """Calls to the service from one client address, as the trusted proxy in front says."""

    def __init__(self, http, origin: str, address: str):
        self.http, self.origin, self.address = http, origin, address

    async def call(self, path: str, body: dict):
        async with self.http.post(self.origin + "/api" + path, json=body, headers={
                "X-Orvix": "1", "X-Forwarded-For": self.address}) as answer:
            return answer.status, await answer.json()


@async_test
async def test_guesses_for_an_address_are_bounded_and_its_owner_still_signs_in(tmp_path):
    with mail_sink() as sink:
        async with media_server() as media, aiohttp.ClientSession() as http:
            config = service_config(tmp_path / "orvix.db", media.url, sink.port, LIMITS,
                                    listen='trusted_proxies = ["127.0.0.1/32"]')
            async with service(config) as running:
                owner = From(http, running.url, "198.51.100.4")

                async def sign_in(who: From) -> int:
                    status, asked = await who.call("/auth/request", {"email": "ann@example.org"})
                    if status != 200:
                        return status
                    status, _ = await who.call("/auth/verify", {
                        "id": asked["id"], "code": sink.code_for("ann@example.org")})
                    return status

                assert await sign_in(owner) == 200  # her home network, once

                # Strangers on many networks ask for codes to her address and guess them.
                answers = []
                for n in range(8):
                    stranger = From(http, running.url, f"203.0.{113 + n}.7")
                    status, asked = await stranger.call("/auth/request",
                                                        {"email": "ann@example.org"})
                    if status != 200:
                        answers.append(status)
                        continue
                    for guess in range(5):
                        status, answer = await stranger.call(
                            "/auth/verify", {"id": asked["id"], "code": f"{guess:06d}"})
                        answers.append(status)
                        assert status in (400, 429), answer
                # All the networks together had the address's six tries in 15 minutes (her
                # first sign-in, from a network not yet known, was one of them).
                assert answers.count(400) == 5 and set(answers) == {400, 429}
                # The owner, from the network she signed in from, asks and signs in.
                assert await sign_in(owner) == 200

                # After 15 minutes strangers have the day's rest, three tries, and no more.
                # (Her sign-ins from her own network are counted apart.)
                running.clock.advance(15 * 60 + 1)
                stranger = From(http, running.url, "203.0.200.7")
                tries = []
                for _ in range(2):
                    status, asked = await stranger.call("/auth/request",
                                                        {"email": "ann@example.org"})
                    assert status == 200
                    for guess in range(3):
                        tries.append((await stranger.call(
                            "/auth/verify", {"id": asked["id"], "code": "999999"}))[0])
                assert tries == [400] * 3 + [429] * 3
                assert await sign_in(owner) == 200
