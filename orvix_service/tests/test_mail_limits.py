"""Mail from the service goes to exactly one checked address, and how much of it one account
sends, or one address receives, is bounded per hour and per day."""

from __future__ import annotations

from orvix_service.tests.conftest import async_test, team_service

NOT_ONE_ADDRESS = [
    "root,postmaster,abuse,x@probe.test",       # a list
    "team:root,postmaster,x@probe.test;",       # a group
    "Ann <ann@probe.test>",                     # a display name
    "ann@probe.test (Ann)",                     # a comment
    '"a b"@probe.test',                         # a quoted local part
    "ann@[192.0.2.1]",                          # a domain literal
    "ann@probe.test\x00",                       # NUL
    "ann@probe.test\r\nBcc: x@probe.test",      # a header of its own
    "ann\u2028@probe.test",                     # a line separator
    "ann@probe",                                # no domain after the host
    "ann..b@probe.test",
]
REFUSALS = ("Enter a valid e-mail address.",
            "The field email holds a line break or another control character. Remove it and "
            "try again.")


@async_test
async def test_only_one_plain_address_is_mailed_and_only_to_it(tmp_path):
    async with team_service(tmp_path) as (sink, _, _, _, api):
        ann_token, _ = await api.sign_in("ann@example.org", "Ann")
        room = await api.ok("POST", "/rooms", {"name": "Team"}, ann_token)
        sent = len(sink.messages)
        for address in NOT_ONE_ADDRESS:
            # (A control character is refused before the address is read.)
            status, refused = await api.call("POST", "/auth/request", {"email": address})
            assert status == 400 and refused["error"] in REFUSALS, address
            status, refused = await api.call(
                "POST", f"/rooms/{room['id']}/invites",
                {"kind": "member", "email": address, "send": True}, ann_token)
            assert status == 400 and refused["error"] in REFUSALS, address
        assert len(sink.messages) == sent

        await api.ok("POST", f"/rooms/{room['id']}/invites",
                     {"kind": "member", "email": "Bob@Example.org", "send": True},
                     ann_token)
        assert sink.recipients[-1] == ["bob@example.org"]
        assert sink.recipients[0] == ["ann@example.org"]


LIMITS = """
[limits]
mail_per_account_hour = 2
mail_per_account_day = 3
mail_per_address_hour = 2
mail_per_address_day = 3
"""


@async_test
async def test_mail_per_account_and_per_address_is_bounded_by_hour_and_day(tmp_path):
    async with team_service(tmp_path, LIMITS) as (sink, _, _, running, api):
        ann_token, _ = await api.sign_in("ann@example.org", "Ann")
        room = await api.ok("POST", "/rooms", {"name": "Team"}, ann_token)

        async def invite(n: int):
            return await api.call("POST", f"/rooms/{room['id']}/invites",
                                  {"kind": "member", "email": f"p{n}@example.org",
                                   "send": True}, ann_token)

        assert [(await invite(n))[0] for n in range(2)] == [200, 200]
        status, refused = await invite(2)
        assert status == 429 and "this hour" in refused["error"]
        # The refused invitation was not made: nothing was mailed, nothing is open.
        detail = await api.ok("GET", f"/rooms/{room['id']}", token=ann_token)
        assert len(detail["invites"]) == 2 and len(sink.messages) == 3
        # A link that is not mailed is not counted.
        await api.ok("POST", f"/rooms/{room['id']}/invites",
                     {"kind": "member", "email": "p9@example.org"}, ann_token)

        running.clock.advance(3600)
        assert (await invite(2))[0] == 200
        status, refused = await invite(3)
        assert status == 429 and "today" in refused["error"]
        running.clock.advance(24 * 3600)
        assert (await invite(3))[0] == 200

        # One address gets a bounded number of mails, whoever asks for them.
        for _ in range(2):
            await api.ok("POST", "/auth/request", {"email": "cat@example.org"})
        status, refused = await api.call("POST", "/auth/request",
                                         {"email": "cat@example.org"})
        assert status == 429 and "this address" in refused["error"]
        other, _ = await api.sign_in("dan@example.org", "Dan")
        dans = await api.ok("POST", "/rooms", {"name": "Dan's"}, other)
        status, refused = await api.call("POST", f"/rooms/{dans['id']}/invites",
                                         {"kind": "member", "email": "cat@example.org",
                                          "send": True}, other)
        assert status == 429 and "this address" in refused["error"]
