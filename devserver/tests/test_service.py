"""The service API over HTTP on loopback: sign-in, room access, joins, expiry, origins, TLS."""

from __future__ import annotations

import asyncio
import ssl

import aiohttp
import pytest
from aiohttp import web

from orvix_service import tokens
from orvix_service.clock import Clock
from devserver.service.outbox import Outbox
from orvix_service.records import Account
from orvix_service.room_service import RoomService
from orvix_service.sqlite_store import SqliteStore
from orvix_service.state import CODE_TTL, ServiceState
from devserver.tests.conftest import async_test, serve
from devserver.tests.service_client import Api, devserver, devserver_api


@async_test
async def test_sign_in_round_trip_codes_are_single_use_and_expire(pb):
    async with devserver_api() as (server, api):
        request = await api.ok("POST", "/auth/request", {"email": " Ann@Example.org ", "app": True})
        _, mail = await api.controls("GET", "/codes?email=ann@example.org")
        answer = await api.ok("POST", "/auth/verify", {"id": request["id"], "code": mail["code"],
                                                       "app": True})
        token, principal = answer["token"], answer["principal"]
        assert principal["kind"] == "user" and principal["name"] == ""
        assert principal["email"] == "ann@example.org"
        assert await api.ok("GET", "/auth/me", token=token) == principal
        renamed = await api.ok("PATCH", "/auth/me", {"name": "Ann"}, token)
        assert renamed["name"] == "Ann" and renamed["id"] == principal["id"]

        # The same code twice, a wrong code, an expired code: all refused with a sentence.
        status, again = await api.call("POST", "/auth/verify", {"id": request["id"],
                                                                "code": mail["code"]})
        assert status == 400 and again["error"]
        second = await api.ok("POST", "/auth/request", {"email": "ann@example.org", "app": True})
        _, mail = await api.controls("GET", "/codes?email=ann@example.org")
        await api.controls("POST", "/clock", {"advance": CODE_TTL + 1})
        status, _ = await api.call("POST", "/auth/verify",
                                   {"id": second["id"], "code": mail["code"]})
        assert status == 400

        # Signing in again gives the same account; logging out revokes only that session.
        other_token, same = await api.sign_in("ann@example.org")
        assert same["id"] == principal["id"] and same["name"] == "Ann"
        await api.ok("POST", "/auth/logout", {}, token)
        status, refused = await api.call("GET", "/auth/me", token=token)
        assert status == 401 and refused["error"]
        await api.ok("GET", "/auth/me", token=other_token)

        # Every API call but the health probe needs the client's header.
        async with api.http.get(api.origin + "/api/auth/me") as bare:
            assert bare.status == 400
        async with api.http.get(api.origin + "/api/health") as health:
            assert (health.status, await health.text()) == (200, "ok")
        status, bad = await api.call("POST", "/auth/request", {"email": "not-an-address"})
        assert status == 400 and bad["error"] == "Enter a valid e-mail address."
        # Bodies that are not JSON objects, however deep, are refused with a sentence.
        for raw in ["not json", "[1]", "[" * 16_000]:
            async with api.http.post(api.origin + "/api/auth/request", data=raw,
                                     headers={"X-Orvix": "1"}) as answer:
                assert answer.status == 400 and (await answer.json())["error"], raw[:10]


@async_test
async def test_wrong_codes_burn_the_sign_in(pb):
    async with devserver_api() as (_, api):
        request = await api.ok("POST", "/auth/request", {"email": "bo@example.org", "app": True})
        _, mail = await api.controls("GET", "/codes?email=bo@example.org")
        wrong = "000000" if mail["code"] != "000000" else "111111"
        for _ in range(5):
            status, _ = await api.call("POST", "/auth/verify", {"id": request["id"], "code": wrong})
            assert status == 400
        status, _ = await api.call("POST", "/auth/verify",
                                   {"id": request["id"], "code": mail["code"]})
        assert status == 400


# (room kind, stranger signed in may join, anonymous may join)
ACCESS = [("public", 200, 200), ("private", 403, 403), ("direct", 200, 403)]


@pytest.mark.parametrize("kind, stranger, anonymous", ACCESS)
@async_test
async def test_who_may_enter_each_kind_of_room(pb, kind, stranger, anonymous):
    async with devserver_api() as (server, api):
        owner, ann = await api.sign_in("ann@example.org", "Ann")
        eve, _ = await api.sign_in("eve@example.org", "Eve")
        room = await api.ok("POST", "/rooms", {"name": "Standup", "kind": kind}, owner)
        assert (room["kind"], room["owner"], room["name"]) == (kind, ann["id"], "Standup")
        assert (room["expires"] is not None) == (kind == "direct")

        joined = await api.ok("POST", "/join", {"room": room["id"]}, owner)
        assert joined["identity"] == ann["id"] and joined["room_name"] == "Standup"
        assert joined["url"] == server.media_url and joined["poke_key"]
        grant = tokens.verify_token(joined["token"], {"devkey": "s3cret"})
        assert (grant.room, grant.identity, grant.name) == (room["id"], ann["id"], "Ann")

        assert (await api.call("POST", "/join", {"room": room["id"]}, eve))[0] == stranger
        assert (await api.call("GET", f"/rooms/{room['id']}", token=eve))[0] == stranger
        assert (await api.call("POST", "/join", {"room": room["id"]}))[0] == anonymous
        # Only the owner manages the room, whoever else may see it.
        for method, path, body in [("POST", "/keep", {}), ("DELETE", "", {}),
                                   ("POST", "/invites",
                                    {"kind": "guest", "email": "", "send": True}),
                                   ("PATCH", "", {"name": "Mine now"})]:
            status, refused = await api.call(method, f"/rooms/{room['id']}{path}", body, eve)
            assert status == 403 and refused["error"], (method, path)
        assert (await api.call("POST", "/join", {"room": "r_missing"}, eve))[0] == 404


@async_test
async def test_invitations_members_and_closing(pb):
    async with devserver_api() as (server, api):
        owner, _ = await api.sign_in("ann@example.org", "Ann")
        bob, bob_p = await api.sign_in("bob@example.org", "Bob")
        cat, cat_p = await api.sign_in("cat@example.org", "Cat")
        room = await api.ok("POST", "/rooms", {"name": "Team", "kind": "private"}, owner)
        path = f"/rooms/{room['id']}"

        # An e-mail invitation lets that address in; joining accepts it.
        invitation = await api.ok("POST", path + "/invites",
                                  {"kind": "member", "email": "bob@example.org", "send": True},
                                  owner)
        assert invitation["emailed"] and invitation["url"].startswith(server.origins.urls()[0])
        _, outbox = await api.controls("GET", "/outbox")
        assert outbox[-1]["to"] == "bob@example.org" and outbox[-1]["url"] == invitation["url"]
        assert (await api.call("POST", "/join", {"room": room["id"]}, cat))[0] == 403
        await api.ok("POST", "/join", {"room": room["id"]}, bob)
        detail = await api.ok("GET", path, token=owner)
        assert detail["invites"] == [] and detail["room"]["people"] == 2
        assert [(m["id"], m["kind"], m["revoked"]) for m in detail["members"]] == [
            (bob_p["id"], "member", False)]
        assert [r["id"] for r in await api.ok("GET", "/rooms", token=bob)] == [room["id"]]

        # A one-time guest link admits the first who opens it, once.
        link = await api.ok("POST", path + "/invites", {"kind": "guest", "email": "", "send": True},
                            owner)
        assert not link["emailed"]
        # Only the owner sees open invitations: a member must not pick up someone's link.
        assert [i["hash"] for i in (await api.ok("GET", path, token=owner))["invites"]] == [
            link["hash"]]
        assert (await api.ok("GET", path, token=bob))["invites"] == []
        await api.ok("POST", f"{path}/invites/{link['hash']}/accept", {}, cat)
        assert (await api.call("POST", f"{path}/invites/{link['hash']}/accept", {}, bob))[0] == 410
        await api.ok("POST", "/join", {"room": room["id"]}, cat)

        # Revoked invitations and removed members no longer get in.
        spare = await api.ok("POST", path + "/invites",
                             {"kind": "guest", "email": "", "send": False}, owner)
        await api.ok("DELETE", f"{path}/invites/{spare['hash']}", {}, owner)
        assert (await api.call("POST", f"{path}/invites/{spare['hash']}/accept", {}, bob))[0] == 410
        await api.ok("DELETE", f"{path}/members/{cat_p['id']}", {}, owner)
        assert (await api.call("POST", "/join", {"room": room["id"]}, cat))[0] == 403
        members = (await api.ok("GET", path, token=owner))["members"]
        assert [m["revoked"] for m in members if m["id"] == cat_p["id"]] == [True]

        # A lapsed invitation is neither listed nor counted, and no longer lets anyone in.
        lapsing = await api.ok("POST", path + "/invites",
                               {"kind": "guest", "email": "", "send": False}, owner)
        assert (await api.ok("GET", path, token=owner))["room"]["invited"] == 1
        await api.controls("POST", "/clock", {"advance": 7 * 24 * 3600})
        detail = await api.ok("GET", path, token=owner)
        assert (detail["invites"], detail["room"]["invited"]) == ([], 0)
        assert [r["invited"] for r in await api.ok("GET", "/rooms", token=owner)] == [0]
        assert (await api.call("POST", f"{path}/invites/{lapsing['hash']}/accept", {},
                               bob))[0] == 410

        # Without the media server the live view fails with a sentence, not a crash.
        for runner in server.runners[:1]:
            await runner.cleanup()
        status, down = await api.call("GET", "/rooms/live", token=owner)
        assert status == 502 and down["error"].startswith("The media server cannot be reached")
        # The room itself still loads, without its people.
        detail = await api.ok("GET", path, token=owner)
        assert detail["people"] is None and detail["room"]["id"] == room["id"]

        # Rename and icon, then close.
        icon = "data:image/png;base64,iVBORw0KGgo="
        updated = await api.ok("PATCH", path, {"name": "Core team", "icon": icon}, owner)
        assert (updated["name"], updated["icon"]) == ("Core team", icon)
        status, _ = await api.call("PATCH", path, {"name": "x", "icon": "javascript:1"}, owner)
        assert status == 400
        await api.ok("DELETE", path, {}, owner)
        assert (await api.call("GET", path, token=owner))[0] == 404
        assert await api.ok("GET", "/rooms", token=bob) == []


@async_test
async def test_unused_direct_links_expire_unless_kept(pb):
    async with devserver_api() as (_, api):
        owner, _ = await api.sign_in("ann@example.org", "Ann")
        lapsing = await api.ok("POST", "/rooms", {"name": "Quick call", "kind": "direct"}, owner)
        kept = await api.ok("POST", "/rooms", {"name": "Quick call", "kind": "direct"}, owner)
        _, now = await api.controls("GET", "/clock")
        assert 24 * 3600 - 5 <= lapsing["expires"] - now["now"] <= 24 * 3600
        assert (await api.ok("POST", f"/rooms/{kept['id']}/keep", {}, owner))["expires"] is None

        await api.controls("POST", "/clock", {"advance": 23 * 3600})
        await api.ok("GET", f"/rooms/{lapsing['id']}", token=owner)
        await api.controls("POST", "/clock", {"advance": 3600 + 1})
        status, gone = await api.call("POST", "/join", {"room": lapsing["id"]}, owner)
        assert (status, gone["error"]) == (410, "This call link has expired.")
        assert [r["id"] for r in await api.ok("GET", "/rooms", token=owner)] == [kept["id"]]
        await api.ok("POST", "/join", {"room": kept["id"]}, owner)


@async_test
async def test_either_origin_serves_and_one_can_be_taken_down(pb):
    async with devserver() as server, aiohttp.ClientSession() as http:
        primary, reserve = server.origins.urls()
        api = Api(http, primary, server.control_url)
        token, _ = await api.sign_in("ann@example.org", "Ann")
        status, origins = await api.controls("POST", "/origins/0", {"up": False})
        assert origins["up"] == [False, True]
        with pytest.raises(aiohttp.ClientConnectorError):
            await api.call("GET", "/auth/me", token=token)
        await Api(http, reserve, server.control_url).ok("GET", "/auth/me", token=token)
        await api.controls("POST", "/origins/0", {"up": True})
        await api.ok("GET", "/auth/me", token=token)


@async_test
async def test_https_with_the_certificate_made_at_start(pb, tmp_path):
    async with devserver(tls=True, state_dir=tmp_path / "state") as server, \
            aiohttp.ClientSession() as http:
        assert all(url.startswith("https://127.0.0.1:") for url in server.origins.urls())
        trusted = ssl.create_default_context(cafile=str(server.ca_path))
        for origin in server.origins.urls():
            async with http.get(origin + "/api/health", ssl=trusted) as health:
                assert await health.text() == "ok"
        with pytest.raises(aiohttp.ClientConnectorCertificateError):
            await http.get(server.origins.urls()[0] + "/api/health",
                           ssl=ssl.create_default_context())
        assert (tmp_path / "state" / "server.key").stat().st_mode & 0o077 == 0


@async_test
async def test_a_media_server_that_does_not_answer_in_time_is_reported_not_raised():
    release = asyncio.Event()

    async def stuck(request):
        await release.wait()
        return web.json_response({})

    app = web.Application()
    app.add_routes([web.post("/twirp/livekit.RoomService/{method}", stuck)])
    async with serve(app) as url:
        admin = RoomService(url, "devkey", "s3cret")
        admin._http = aiohttp.ClientSession(timeout=aiohttp.ClientTimeout(total=0.05))
        state = ServiceState(SqliteStore(), admin, Clock(), "http://127.0.0.1", "ws://127.0.0.1",
                             lambda *_: "token", Outbox())
        ann = Account(id="u_ann", email="ann@example.org")
        with state.store.transaction():
            state.store.save_account(ann)
        room = await state.create_room(ann, {"name": "Team", "kind": "private"})
        try:
            detail = await state.detail(ann, room["id"])
            assert detail["people"] is None and detail["room"] == room
            with pytest.raises(aiohttp.ClientError):  # the API answers it with a 502 sentence
                await state.live_rooms(ann)
        finally:
            release.set()
            await admin.aclose()
