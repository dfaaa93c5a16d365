"""Who may have an account: the `[accounts]` rule of the config, kept by the running service
before any code is mailed, and told to the program."""

from __future__ import annotations

import asyncio
import pathlib

import aiohttp
import pytest

from orvix_service import config, sign_up
from orvix_service.tests.conftest import (async_test, mail_sink, media_server, service,
                                          service_config)
from orvix_service.tests.team_client import Client

EXAMPLE = pathlib.Path(__file__).resolve().parent.parent / "example.toml"


async def ask_code(api: Client, address: str) -> tuple[int, dict]:
    return await api.call("POST", "/auth/request", {"email": address, "app": True})


@async_test
async def test_each_rule_admits_its_people_and_refuses_the_rest_without_mail(tmp_path):
    rows = [
        # [accounts] table, addresses asked for -> whether a code is sent
        ('sign_up = "anyone"', {"zed@elsewhere.net": True}),
        ('sign_up = "domains"\ndomains = ["Team.example"]\naddresses = ["guest@other.org"]',
         {"ann@team.example": True, "ANN2@TEAM.EXAMPLE": True, "guest@other.org": True,
          "eve@team.example.evil": False, "eve@sub.team.example": False,
          "eve@other.org": False}),
        ('sign_up = "addresses"\naddresses = ["ann@team.example"]',
         {"ann@team.example": True, "bob@team.example": False}),
        ('sign_up = "invited"\naddresses = ["ann@team.example"]',
         {"ann@team.example": True, "zed@elsewhere.net": False}),
    ]
    with mail_sink() as sink:
        async with media_server() as media, aiohttp.ClientSession() as http:
            for number, (table, addresses) in enumerate(rows):
                folder = tmp_path / str(number)
                folder.mkdir()
                loaded = service_config(folder / "orvix.db", media.url, sink.port,
                                        extra="[accounts]\n" + table + "\n")
                async with service(loaded) as running:
                    api = Client(http, running.url, sink)
                    for address, admitted in addresses.items():
                        mails = len(sink.messages)
                        status, answer = await ask_code(api, address)
                        assert (status == 200) == admitted, (table, address, status, answer)
                        if not admitted:
                            assert (status, answer) == (403, {"error": sign_up.REFUSED})
                            await asyncio.sleep(0.1)  # a mail would be filed by now
                            assert len(sink.messages) == mails, (table, address)


@async_test
async def test_an_invitation_by_mail_lets_its_address_sign_up_while_it_is_open(tmp_path):
    with mail_sink() as sink:
        async with media_server() as media, aiohttp.ClientSession() as http:
            loaded = service_config(tmp_path / "orvix.db", media.url, sink.port,
                                    extra='[accounts]\nsign_up = "invited"\n'
                                          'addresses = ["ann@team.example"]\n')
            async with service(loaded) as running:
                api = Client(http, running.url, sink)
                assert await api.ok("GET", "/auth/sign-up") == {"sign_up": "invited"}
                ann, _ = await api.sign_in("ann@team.example", "Ann")
                room = await api.ok("POST", "/rooms", {"name": "Team", "kind": "private"}, ann)
                assert (await ask_code(api, "bob@elsewhere.net"))[0] == 403
                # A one-time link names nobody: it lets no address in.
                await api.ok("POST", f"/rooms/{room['id']}/invites", {"kind": "guest"}, ann)
                assert (await ask_code(api, "bob@elsewhere.net"))[0] == 403
                invitation = await api.ok("POST", f"/rooms/{room['id']}/invites",
                                          {"kind": "member", "email": "Bob@Elsewhere.net",
                                           "send": True}, ann)
                bob, _ = await api.sign_in("bob@elsewhere.net", "Bob")
                await api.ok("POST", "/join", {"room": room["id"]}, bob)
                # Joining used the invitation up; the account stays, and signs in again.
                detail = await api.ok("GET", f"/rooms/{room['id']}", token=ann)
                assert invitation["hash"] not in {i["hash"] for i in detail["invites"]}
                await api.sign_in("bob@elsewhere.net")
                # A revoked invitation lets nobody in any more.
                other = await api.ok("POST", f"/rooms/{room['id']}/invites",
                                     {"kind": "member", "email": "cy@elsewhere.net"}, ann)
                await api.ok("DELETE", f"/rooms/{room['id']}/invites/{other['hash']}",
                             token=ann)
                assert (await ask_code(api, "cy@elsewhere.net"))[0] == 403


def test_the_table_is_checked_and_its_absence_keeps_anyone(tmp_path):
    (tmp_path / "secret").write_text("s\n")
    shipped = EXAMPLE.read_text().replace("/etc/orvix-service/media-api-secret",
                                          str(tmp_path / "secret")) \
        .replace("/etc/orvix-service/smtp-password", str(tmp_path / "secret"))
    before, table = shipped.split("[accounts]")
    rest = table[table.index("\n["):] if "\n[" in table else ""

    def load(accounts: str):
        path = tmp_path / "config.toml"
        path.write_text(before + accounts + rest)
        return config.load(path, env={})

    # The example as shipped starts a team on invitations; without the table, anyone.
    example = load("[accounts]" + table[:len(table) - len(rest)])
    assert example.sign_up.rule == "invited"
    assert example.sign_up.addresses == {"you@example.org"}
    assert example.sign_up.describe() == {"sign_up": "invited"}
    assert load("").sign_up == sign_up.ANYONE
    faults = [
        ('sign_up = "everyone"', "accounts.sign_up must be one of"),
        ('sign_up = "domains"', "accounts.domains lists none"),
        ('sign_up = "addresses"', "accounts.addresses lists none"),
        ('domains = ["not a domain"]', "accounts.domains: 'not a domain' is not a domain"),
        ('addresses = ["nobody"]', "accounts.addresses: 'nobody' is not an e-mail address"),
        ('addresses = "ann@example.org"', "accounts.addresses must be a list"),
    ]
    for table, message in faults:
        with pytest.raises(config.ConfigError, match=message):
            load("[accounts]\n" + table + "\n")
    domains = load('[accounts]\nsign_up = "domains"\ndomains = ["b.example", "a.example"]\n')
    assert domains.sign_up.describe() == {"sign_up": "domains",
                                          "domains": ["a.example", "b.example"]}
