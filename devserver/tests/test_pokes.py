"""Pokes: the service asks the media server to deliver them into the callee's call."""

from __future__ import annotations

import json

import aiohttp

from devserver.tests.conftest import async_test
from devserver.tests.rtc_client import Participant, wait_for
from devserver.tests.service_client import Api, devserver


@async_test
async def test_poke_reaches_the_callee_in_another_call_and_then_says_over(pb):
    async with devserver() as server, aiohttp.ClientSession() as http:
        api = Api(http, server.origins.urls()[0], server.control_url)
        ann_token, ann = await api.sign_in("ann@example.org", "Ann")
        bob_token, bob = await api.sign_in("bob@example.org", "Bob")
        here = await api.ok("POST", "/rooms", {"name": "Here", "kind": "public"}, ann_token)
        there = await api.ok("POST", "/rooms", {"name": "There", "kind": "public"}, bob_token)

        assert await api.ok("POST", f"/rooms/{here['id']}/poke", {"principal": bob["id"]},
                            ann_token) == {"reached": False}

        bob_join = await api.ok("POST", "/join", {"room": there["id"]}, bob_token)
        ann_join = await api.ok("POST", "/join", {"room": here["id"]}, ann_token)
        bob_call = Participant(pb, bob_join["url"], bob_join["token"])
        ann_call = Participant(pb, ann_join["url"], ann_join["token"])
        try:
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
        finally:
            await ann_call.close()
            await bob_call.close()
