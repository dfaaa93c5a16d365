"""The service for a team: sign-in by mail through SMTP, state that outlives a restart, mail
that fails as an error, calls managed through the media server's room-service API."""

from __future__ import annotations

import contextlib
import logging
import socket
from collections.abc import Iterator

import aiohttp
import pytest

from devserver.tests.rtc_client import Participant, wait_for
from orvix_service.tests.conftest import (async_test, mail_sink, media_server, service,
                                          service_config, team_service)
from orvix_service.tests.team_client import Client


@async_test
async def test_a_sign_in_by_mail_and_what_it_made_outlive_a_restart(tmp_path, caplog):
    caplog.set_level(logging.DEBUG)
    database = tmp_path / "orvix.db"
    with mail_sink() as sink:
        async with media_server() as media, aiohttp.ClientSession() as http:
            config = service_config(database, media.url, sink.port)
            async with service(config) as first:
                api = Client(http, first.url, sink)
                ann_token, ann = await api.sign_in("ann@example.org", "Ann")
                code_mail = sink.messages[-1]
                assert code_mail["Subject"].startswith("Your Orvix sign-in code: ")
                assert code_mail["From"] == "Orvix <orvix@orvix.test>"
                room = await api.ok("POST", "/rooms", {"name": "Team", "kind": "private"},
                                    ann_token)
                invitation = await api.ok("POST", f"/rooms/{room['id']}/invites",
                                          {"kind": "member", "email": "bob@example.org",
                                           "send": True}, ann_token)
                assert invitation["emailed"] is True
                invite_mail = sink.messages[-1]
                assert invite_mail["To"] == "bob@example.org"
                assert invite_mail["Subject"] == "Ann invited you to Team on Orvix"
                assert invitation["url"] in invite_mail.get_content()
                assert invitation["url"].startswith("https://orvix.test/?room=")

            # A new process on the same database: the session, the room and the invitation
            # are all still there.
            async with service(config) as second:
                api = Client(http, second.url, sink)
                assert (await api.ok("GET", "/auth/me", token=ann_token))["name"] == "Ann"
                assert [r["id"] for r in await api.ok("GET", "/rooms", token=ann_token)] == \
                    [room["id"]]
                detail = await api.ok("GET", f"/rooms/{room['id']}", token=ann_token)
                assert [i["email"] for i in detail["invites"]] == ["bob@example.org"]
                bob_token, bob = await api.sign_in("bob@example.org", "Bob")
                await api.ok("POST", f"/rooms/{room['id']}/invites/{invitation['hash']}/accept",
                             {}, bob_token)
                other_ann, _ = await api.sign_in("ann@example.org")

                # Ending every session of an account ends them all, and only that account's.
                assert (await api.ok("POST", "/auth/logout-everywhere", {}, ann_token)) == \
                    {"ended": 2}
                for token in (ann_token, other_ann):
                    assert (await api.call("GET", "/auth/me", token=token))[0] == 401
                await api.ok("GET", "/auth/me", token=bob_token)

            async with service(config) as third:
                api = Client(http, third.url, sink)
                members = (await api.ok("GET", f"/rooms/{room['id']}", token=bob_token))["members"]
                assert [(m["id"], m["name"]) for m in members] == [(bob["id"], "Bob")]
                assert (await api.call("GET", "/auth/me", token=ann_token))[0] == 401

    # The log says what happened without the codes, the tokens or the invitation links.
    text = "\n".join(r.getMessage() for r in caplog.records
                     if r.name.startswith("orvix_service"))
    assert "sent the code mail to ann@example.org" in text
    for secret in (sink.code_for("ann@example.org"), ann_token, bob_token, invitation["hash"]):
        assert secret not in text


@async_test
async def test_a_code_works_for_the_fifteen_minutes_the_program_and_the_mail_tell(tmp_path):
    # The program's sign-in window says "The code works for 15 minutes."
    async with team_service(tmp_path) as (sink, _, _, running, api):
        asked = {}
        for address in ("early@example.org", "late@example.org"):
            asked[address] = await api.ok("POST", "/auth/request", {"email": address})
            await wait_for(lambda: address in sink.latest)
            assert "The code works for 15 minutes and only once." in \
                sink.latest[address].get_content()
        # The service counts whole seconds of a clock that goes on running while the
        # test talks to it: a second's margin on the early side keeps a tick between the
        # two requests from expiring the code a second early.
        running.clock.advance(15 * 60 - 2)
        await api.ok("POST", "/auth/verify", {"id": asked["early@example.org"]["id"],
                                              "code": sink.code_for("early@example.org")})
        running.clock.advance(2)
        status, refused = await api.call(
            "POST", "/auth/verify", {"id": asked["late@example.org"]["id"],
                                     "code": sink.code_for("late@example.org")})
        assert status == 400 and "expired" in refused["error"]


@contextlib.contextmanager
def _refusing_port() -> Iterator[int]:
    """A loopback port that refuses every connect for as long as the block runs: the socket
    holds it bound but never listens, so no other process can take it in the meantime."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        yield s.getsockname()[1]


@pytest.mark.parametrize("fault", ["relay refuses", "no relay"])
@async_test
async def test_mail_that_cannot_be_sent_is_an_error_the_program_shows(tmp_path, fault):
    with mail_sink() as sink, _refusing_port() as refusing:
        sink.refuse = fault == "relay refuses"
        port = sink.port if fault == "relay refuses" else refusing
        async with media_server() as media, aiohttp.ClientSession() as http:
            async with service(service_config(tmp_path / "orvix.db", media.url, port)) as running:
                api = Client(http, running.url, sink)
                status, refused = await api.call("POST", "/auth/request",
                                                 {"email": "ann@example.org"})
                assert status == 503
                assert refused["error"] == ("The sign-in code could not be sent. "
                                            "Try again in a few minutes.")
                # The code nobody received is gone, not left to be guessed.
                assert running.store.db.execute("SELECT COUNT(*) FROM sign_ins").fetchone() == (0,)

                # An invitation that cannot be mailed is not left behind either.
                sink.refuse, running.mailer.settings.port = False, sink.port
                ann_token, _ = await api.sign_in("ann@example.org")
                room = await api.ok("POST", "/rooms", {"name": "Team"}, ann_token)
                sink.refuse, running.mailer.settings.port = True, port
                status, refused = await api.call("POST", f"/rooms/{room['id']}/invites",
                                                 {"kind": "member", "email": "bob@example.org",
                                                  "send": True}, ann_token)
                assert status == 503 and "could not be e-mailed" in refused["error"]
                detail = await api.ok("GET", f"/rooms/{room['id']}", token=ann_token)
                assert detail["invites"] == [] and detail["room"]["invited"] == 0


@async_test
async def test_removals_and_closed_rooms_reach_the_call_through_the_room_service(tmp_path, pb):
    async with team_service(tmp_path) as (_, media, _, _, api):
        ann_token, ann = await api.sign_in("ann@example.org", "Ann")
        bob_token, bob = await api.sign_in("bob@example.org", "Bob")
        room = await api.ok("POST", "/rooms", {"name": "Team", "kind": "private"},
                            ann_token)
        invitation = await api.ok("POST", f"/rooms/{room['id']}/invites",
                                  {"kind": "member", "email": "bob@example.org"},
                                  ann_token)
        await api.ok("POST", f"/rooms/{room['id']}/invites/{invitation['hash']}/accept",
                     {}, bob_token)
        calls = []
        for token in (ann_token, bob_token):
            joined = await api.ok("POST", "/join", {"room": room["id"]}, token)
            assert joined["url"] == media.url
            calls.append(Participant(pb, joined["url"], joined["token"]))
        ann_call, bob_call = calls
        try:
            for call in calls:
                await call.connect()
            await wait_for(lambda: ann_call.seen(bob["id"]), what="bob in the call")
            live = await api.ok("GET", "/rooms/live", token=ann_token)
            assert sorted(live[room["id"]]["names"]) == ["Ann", "Bob"]

            await api.ok("DELETE", f"/rooms/{room['id']}/members/{bob['id']}", {},
                         ann_token)
            await wait_for(lambda: bob_call.leave, what="bob removed")
            assert bob_call.leave.reason == pb.PARTICIPANT_REMOVED

            await api.ok("DELETE", f"/rooms/{room['id']}", {}, ann_token)
            await wait_for(lambda: ann_call.leave, what="the call ended")
            assert ann_call.leave.reason == pb.ROOM_DELETED
            assert media.registry.room(room["id"]) is None
        finally:
            for call in calls:
                await call.close()
