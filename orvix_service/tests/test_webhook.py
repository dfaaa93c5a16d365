"""The media server's webhook: a signed room_finished tells the people poked into that call
that it is over; a post the media server did not sign changes nothing."""

from __future__ import annotations

import base64
import hashlib
import json
import time

import jwt

from devserver.tests.rtc_client import Participant, wait_for
from orvix_service.tests.conftest import API_KEY, API_SECRET, async_test, team_service


def signed(body: bytes, secret: str = API_SECRET, digest_of: bytes | None = None) -> str:
    digest = base64.b64encode(hashlib.sha256(body if digest_of is None else digest_of)
                              .digest()).decode()
    now = int(time.time())
    return jwt.encode({"iss": API_KEY, "nbf": now, "exp": now + 300, "sha256": digest},
                      secret, algorithm="HS256")


@async_test
async def test_a_finished_call_reported_by_the_media_server_ends_its_pokes(tmp_path, pb):
    async with team_service(tmp_path) as (_, media, http, running, api):
        ann_token, _ = await api.sign_in("ann@example.org", "Ann")
        bob_token, bob = await api.sign_in("bob@example.org", "Bob")
        team = await api.ok("POST", "/rooms", {"name": "Team"}, ann_token)
        own = await api.ok("POST", "/rooms", {"name": "Bob's"}, bob_token)
        invitation = await api.ok("POST", f"/rooms/{team['id']}/invites",
                                  {"kind": "member", "email": "bob@example.org"},
                                  ann_token)
        await api.ok("POST", f"/rooms/{team['id']}/invites/{invitation['hash']}/accept",
                     {}, bob_token)
        joined = await api.ok("POST", "/join", {"room": own["id"]}, bob_token)
        bob_call = Participant(pb, joined["url"], joined["token"])
        try:
            await bob_call.connect()
            await wait_for(bob_call.sub_open, what="bob's channel")
            assert await api.ok("POST", f"/rooms/{team['id']}/poke",
                                {"principal": bob["id"]}, ann_token) == {"reached": True}
            await wait_for(lambda: bob_call.data, what="the poke")

            event = json.dumps({"event": "room_finished",
                                "room": {"name": team["id"]}}).encode()
            url = running.url + "/media/webhook"
            forged = [signed(event, secret="not-the-secret"),
                      signed(event, digest_of=b"another body"), ""]
            for authorization in forged:
                async with http.post(url, data=event, headers={
                        "Authorization": authorization,
                        "Content-Type": "application/webhook+json"}) as answer:
                    assert answer.status == 401
            assert len(bob_call.data) == 1
            async with http.post(url, data=event, headers={
                    "Authorization": signed(event),
                    "Content-Type": "application/webhook+json"}) as answer:
                assert answer.status == 200
            over = await wait_for(lambda: bob_call.data[1:], what="over")
            message = json.loads(over[0].user.payload)
            assert (message["type"], message["room"], message["key"]) == (
                "over", team["id"], joined["poke_key"])
        finally:
            await bob_call.close()


def token(claims: dict, body: bytes) -> str:
    digest = base64.b64encode(hashlib.sha256(body).digest()).decode()
    return jwt.encode({"iss": API_KEY, "sha256": digest, **claims}, API_SECRET,
                      algorithm="HS256")


FINISHED = json.dumps({"event": "room_finished", "room": {"name": "r_1"}}).encode()


@async_test
async def test_a_signed_event_is_taken_once_while_fresh_and_odd_ones_are_refused(tmp_path):
    now = int(time.time())
    cases = [
        ("no expiry", token({"nbf": now}, FINISHED), FINISHED, 401),
        ("expiry as text", token({"exp": str(now + 300)}, FINISHED), FINISHED, 401),
        ("expiry a day away", token({"exp": now + 86400}, FINISHED), FINISHED, 401),
        ("expired", token({"exp": now - 3600}, FINISHED), FINISHED, 401),
        ("issued in the future", token({"exp": now + 300, "iat": now + 3600}, FINISHED),
         FINISHED, 401),
        ("issued long ago", token({"exp": now + 300, "iat": now - 86400}, FINISHED),
         FINISHED, 401),
        ("a list", token({"exp": now + 300}, b"[1, 2]"), b"[1, 2]", 400),
        ("a string", token({"exp": now + 300}, b'"room_finished"'), b'"room_finished"', 400),
        ("not JSON", token({"exp": now + 300}, b"{"), b"{", 400),
    ]
    surrogate = b'{"event": "room_finished", "room": {"name": "\\ud800"}}'
    cases.append(("a room name with a surrogate", token({"exp": now + 300}, surrogate),
                  surrogate, 400))
    async with team_service(tmp_path) as (_, media, http, running, _):
        url = running.url + "/media/webhook"

        async def post(authorization: str, body: bytes) -> int:
            async with http.post(url, data=body, headers={
                    "Authorization": authorization,
                    "Content-Type": "application/webhook+json"}) as answer:
                return answer.status

        for what, authorization, body, status in cases:
            assert await post(authorization, body) == status, what
        fresh = token({"exp": now + 300, "iat": now, "nbf": now}, FINISHED)
        assert await post(fresh, FINISHED) == 200
        # The same event again, even signed anew, is a replay while the first is kept.
        assert await post(fresh, FINISHED) == 409
        assert await post(token({"exp": now + 200}, FINISHED), FINISHED) == 409
        # Kept only as long as its token could be used.
        running.clock.advance(400)
        later = int(running.clock.now())
        assert await post(token({"exp": later + 300}, FINISHED), FINISHED) == 200
