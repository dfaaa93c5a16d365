"""Pokes: the service asks the media server to deliver them into the callee's call."""

from __future__ import annotations

import json

from devserver.tests.conftest import async_test
from devserver.tests.rtc_client import Participant, closing, wait_for
from devserver.tests.service_client import devserver_api


@async_test
async def test_poke_reaches_the_callee_in_another_call_and_then_says_over(pb):
    async with devserver_api() as (_, api):
        ann_token, ann = await api.sign_in("ann@example.org", "Ann")
        bob_token, bob = await api.sign_in("bob@example.org", "Bob")
        here = await api.ok("POST", "/rooms", {"name": "Here", "kind": "public"}, ann_token)
        there = await api.ok("POST", "/rooms", {"name": "There", "kind": "public"}, bob_token)
        # Bob is a member of Ann's room: they share a room, so Ann may ring him.
        invitation = await api.ok("POST", f"/rooms/{here['id']}/invites",
                                  {"kind": "member", "email": "bob@example.org"}, ann_token)
        await api.ok("POST", f"/rooms/{here['id']}/invites/{invitation['hash']}/accept", {},
                     bob_token)

        assert await api.ok("POST", f"/rooms/{here['id']}/poke", {"principal": bob["id"]},
                            ann_token) == {"reached": False}

        bob_join = await api.ok("POST", "/join", {"room": there["id"]}, bob_token)
        ann_join = await api.ok("POST", "/join", {"room": here["id"]}, ann_token)
        bob_call = Participant(pb, bob_join["url"], bob_join["token"])
        ann_call = Participant(pb, ann_join["url"], ann_join["token"])
        async with closing(ann_call, bob_call):
            await bob_call.connect()
            await ann_call.connect()
            await wait_for(lambda: bob_call.sub_open() and ann_call.sub_open(), what="channels")
            live = await api.ok("GET", "/rooms/live", token=bob_token)
            assert live[there["id"]]["count"] == 1 and live[there["id"]]["names"] == ["Bob"]
            detail = await api.ok("GET", f"/rooms/{here['id']}", token=bob_token)
            assert detail["people"] == [{"id": ann["id"], "name": "Ann"}]

            assert await api.ok("POST", f"/rooms/{here['id']}/poke", {"principal": bob["id"]},
                                ann_token) == {"reached": True}
            packet = (await wait_for(lambda: bob_call.data, what="poke"))[0]
            assert packet.participant_identity == "" and packet.user.topic == "orvix.poke"
            poke = json.loads(packet.user.payload)
            assert poke == {"type": "poke", "room": here["id"], "room_name": "Here", "from": "Ann",
                            "at": poke["at"], "key": bob_join["poke_key"]}
            assert await api.ok("POST", f"/rooms/{here['id']}/poke", {"principal": ann["id"]},
                                bob_token) == {"here": True}

            # Ann's call ends: Bob's card learns that the call he was poked into is over.
            await ann_call.close()
            over = await wait_for(lambda: bob_call.data[1:], what="over")
            message = json.loads(over[0].user.payload)
            assert (message["type"], message["room"], message["key"]) == (
                "over", here["id"], bob_join["poke_key"])


@async_test
async def test_pokes_reach_only_people_who_share_a_room_and_only_a_few_a_minute(pb):
    async with devserver_api() as (_, api):
        ann_token, ann = await api.sign_in("ann@example.org", "Ann")
        eve_token, _ = await api.sign_in("eve@example.org", "Eve")
        there = await api.ok("POST", "/rooms", {"name": "There", "kind": "public"}, ann_token)
        own = await api.ok("POST", "/rooms", {"name": "Eve's", "kind": "public"}, eve_token)
        ann_join = await api.ok("POST", "/join", {"room": there["id"]}, ann_token)
        ann_call = Participant(pb, ann_join["url"], ann_join["token"])
        async with closing(ann_call):
            await ann_call.connect()
            await wait_for(ann_call.sub_open, what="channels")
            # Eve shares no room with Ann: neither a ring nor whether Ann is in a call.
            for room in (own["id"], there["id"]):
                status, refused = await api.call("POST", f"/rooms/{room}/poke",
                                                 {"principal": ann["id"]}, eve_token)
                assert status == 403 and "share a room" in refused["error"], room
            assert not ann_call.data

            # Ann pokes herself from her own room (she shares it with herself) until the limit.
            answers = [await api.call("POST", f"/rooms/{there['id']}/poke",
                                      {"principal": ann["id"]}, ann_token) for _ in range(12)]
            assert [s for s, _ in answers[:10]] == [200] * 10
            assert [s for s, _ in answers[10:]] == [429, 429] and answers[10][1]["error"]
            await api.controls("POST", "/clock", {"advance": 61})
            await api.ok("POST", f"/rooms/{there['id']}/poke", {"principal": ann["id"]},
                         ann_token)
