"""Text from outside that no later step could encode (lone surrogates from JSON escapes, odd
token claims) is refused with a 4xx where it enters, and a join that fails halfway leaves no
participant behind to break the room."""

from __future__ import annotations

import urllib.parse

import aiohttp
import jwt
import pytest

from orvix_service import tokens
from devserver.media.server import MediaServer
from devserver.tests.conftest import async_test, serve
from devserver.tests.rtc_client import Participant, closing, wait_for
from devserver.tests.service_client import Api, devserver_api
from devserver.tests.test_media_server import settings, token

LONE_SURROGATE = "\ud800x"


async def raw_call(api: Api, method: str, path: str, raw: str, token_: str | None = None):
    headers = {"X-Orvix": "1", "Content-Type": "application/json"}
    if token_:
        headers["Authorization"] = "Bearer " + token_
    async with api.http.request(method, api.origin + "/api" + path, data=raw.encode(),
                                headers=headers) as answer:
        return answer.status, await answer.json(content_type=None)


@async_test
async def test_lone_surrogates_are_refused_by_the_service_and_the_room_still_works(pb):
    async with devserver_api() as (server, api):
        session_token, _ = await api.sign_in("ann@example.org", "Ann")
        bad_bodies = [
            ("PATCH", "/auth/me", '{"name": "\\ud800x"}'),
            ("POST", "/auth/request", '{"email": "\\udfffann@example.org"}'),
            ("POST", "/rooms", '{"name": "Plan", "kind": "private", "note": ["\\ud800"]}'),
            ("POST", "/rooms", '{"name": "Plan", "\\ud800": 1}'),
        ]
        for method, path, raw in bad_bodies:
            status, answer = await raw_call(api, method, path, raw, session_token)
            assert 400 <= status < 500 and answer["error"], (path, raw, status)
        # A sign-in code of such text is a 4xx too, not a fault of the server.
        request = await api.ok("POST", "/auth/request", {"email": "bob@example.org"})
        status, _ = await raw_call(api, "POST", "/auth/verify",
                                   '{"id": "%s", "code": "\\ud800"}' % request["id"])
        assert status == 400
        assert (await api.ok("GET", "/auth/me", token=session_token))["name"] == "Ann"

        # Ann's name stayed valid, so her room can be joined, twice over.
        room = await api.ok("POST", "/rooms", {"name": "Plan", "kind": "private"},
                            token=session_token)
        for _ in range(2):
            joined = await api.ok("POST", "/join", {"room": room["id"]}, token=session_token)
            person = Participant(pb, server.media_url.replace("ws://", "http://"), joined["token"])
            async with closing(person):
                await person.connect()
                assert person.join.participant.name == "Ann"


@async_test
async def test_a_token_with_text_no_message_can_carry_is_refused_and_leaves_no_ghost(pb):
    server = MediaServer(settings())
    async with serve(server.app()) as url, aiohttp.ClientSession() as http:
        mint = tokens.mint_token
        for bad in (mint("devkey", "s3cret", "eve", "r1", name=LONE_SURROGATE),
                    mint("devkey", "s3cret", "eve", "r1", attributes={"orvix.away": LONE_SURROGATE}),
                    mint("devkey", "s3cret", LONE_SURROGATE, "r1")):
            query = urllib.parse.urlencode({"access_token": bad, "protocol": "15"})
            with pytest.raises(aiohttp.WSServerHandshakeError) as refused:
                await http.ws_connect(f"{url.replace('http', 'ws')}/rtc?{query}")
            assert refused.value.status == 401
        assert server.registry.room("r1") is None
        alice = Participant(pb, url, token("alice"))
        async with closing(alice):
            await alice.connect()
            assert list(alice.join.other_participants) == []


@async_test
async def test_a_join_that_fails_halfway_is_undone(pb, monkeypatch):
    server = MediaServer(settings())
    real_announce = server.announce
    failures = []

    async def announce_failing_once(room, changed, skip=None):
        if skip is not None and skip.identity == "bob" and not failures:
            failures.append(skip.identity)
            raise RuntimeError("announcing the newcomer failed")
        await real_announce(room, changed, skip)

    monkeypatch.setattr(server, "announce", announce_failing_once)
    async with serve(server.app()) as url:
        alice = Participant(pb, url, token("alice"))
        bob = Participant(pb, url, token("bob"))
        carol = Participant(pb, url, token("carol"))
        async with closing(alice, bob, carol):
            await alice.connect()
            with pytest.raises(Exception):
                await bob.connect()
            assert failures == ["bob"]
            await wait_for(lambda: "bob" not in server.registry.room("r1").participants,
                           what="bob's failed join undone")
            await carol.connect()
            assert [p.identity for p in carol.join.other_participants] == ["alice"]


@pytest.mark.parametrize("claims", [
    {"exp": 1e400}, {"exp": [1]}, {"exp": {"at": 1}}, {"nbf": 1e400}, {"iat": [1]},
    {"nbf": "soon"},
])
@async_test
async def test_admin_tokens_with_odd_validity_claims_are_refused(pb, claims):
    server = MediaServer(settings())
    body = {"iss": "devkey", "sub": "svc", "exp": 4_000_000_000,
            "video": {"roomAdmin": True, "roomList": True, "room": "r1"}, **claims}
    admin = jwt.encode(body, "s3cret", algorithm="HS256")
    async with serve(server.app()) as url, aiohttp.ClientSession() as http:
        for method, request in (("RemoveParticipant", {"room": "r1", "identity": "bob"}),
                                ("ListRooms", {})):
            async with http.post(f"{url}/twirp/livekit.RoomService/{method}", json=request,
                                 headers={"Authorization": "Bearer " + admin}) as answer:
                assert answer.status == 401, (method, claims)
