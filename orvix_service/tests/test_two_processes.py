"""Two service processes on one database, as a team may run them: writes that land at the same
time on the same room through both are all kept."""

from __future__ import annotations

import asyncio

import aiohttp

from orvix_service.tests.conftest import (async_test, mail_sink, media_server,
                                          write_service_config)
from orvix_service.tests.service_hosts import service_process
from orvix_service.tests.team_client import Client

@async_test
async def test_two_processes_on_one_database_lose_no_writes(tmp_path):
    with mail_sink() as sink:
        async with media_server() as media:
            path = write_service_config(tmp_path / "orvix.db", media.url, sink.port)
            async with service_process(path) as (one, _), service_process(path) as (two, _), \
                    aiohttp.ClientSession() as http:
                apis = [Client(http, one, sink), Client(http, two, sink)]
                owner, _ = await apis[0].sign_in("owner@example.org", "Owner")
                room = await apis[1].ok("POST", "/rooms", {"name": "Team"}, owner)
                people = [f"p{i}@example.org" for i in range(12)]
                invites = [await apis[i % 2].ok("POST", f"/rooms/{room['id']}/invites",
                                                {"kind": "member", "email": p}, owner)
                           for i, p in enumerate(people)]
                tokens = [(await apis[i % 2].sign_in(p))[0] for i, p in enumerate(people)]

                # Everyone accepts at once, half through each process, while the owner makes
                # rooms and renames this one through both: each change to the room reads it
                # and writes it back, members and all.
                accepted = [apis[i % 2].call(
                    "POST", f"/rooms/{room['id']}/invites/{invites[i]['hash']}/accept", {},
                    tokens[i]) for i in range(len(people))]
                created = [apis[i % 2].call("POST", "/rooms", {"name": f"Room {i}"}, owner)
                           for i in range(20)]
                renamed = [apis[i % 2].call("PATCH", f"/rooms/{room['id']}",
                                            {"name": f"Team {i}"}, owner) for i in range(200)]
                answers = await asyncio.gather(*accepted, *created, *renamed)
                assert [status for status, _ in answers] == [200] * len(answers), answers

                for api in apis:
                    detail = await api.ok("GET", f"/rooms/{room['id']}", token=owner)
                    assert len(detail["members"]) == len(people) and detail["invites"] == []
                    assert len(await api.ok("GET", "/rooms", token=owner)) == 21
