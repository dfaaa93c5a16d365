"""A member the owner removed stays out: no invitation made before the removal, to their
address or a link for anyone, lets them back; a new invitation to them does."""

from __future__ import annotations

from orvix_service.tests.conftest import async_test, team_service


@async_test
async def test_a_removed_member_cannot_walk_back_in_through_an_older_invitation(tmp_path):
    async with team_service(tmp_path) as (_, _, _, _, api):
        ann, _ = await api.sign_in("ann@example.org", "Ann")
        bob, bob_principal = await api.sign_in("bob@example.org", "Bob")
        room = await api.ok("POST", "/rooms", {"name": "Team"}, ann)
        invites = f"/rooms/{room['id']}/invites"
        first, resent = [await api.ok("POST", invites, {"kind": "member",
                                                        "email": "bob@example.org"}, ann)
                         for _ in range(2)]
        guest_link = await api.ok("POST", invites, {"kind": "guest"}, ann)
        other = await api.ok("POST", invites, {"kind": "member",
                                               "email": "cat@example.org"}, ann)
        await api.ok("POST", f"{invites}/{first['hash']}/accept", {}, bob)

        await api.ok("DELETE", f"/rooms/{room['id']}/members/{bob_principal['id']}", {},
                     ann)
        open_now = (await api.ok("GET", f"/rooms/{room['id']}", token=ann))["invites"]
        assert [i["hash"] for i in open_now] == [guest_link["hash"], other["hash"]]
        for method, path, body in [
                ("GET", f"/rooms/{room['id']}", None),
                ("POST", "/join", {"room": room["id"]}),
                ("POST", f"{invites}/{resent['hash']}/accept", {}),
                ("POST", f"{invites}/{guest_link['hash']}/accept", {})]:
            status, refused = await api.call(method, path, body, bob)
            assert status in (403, 410) and refused["error"], (path, status)
        assert [r["id"] for r in await api.ok("GET", "/rooms", token=bob)] == []

        # Invited again, after the removal, he is a member again.
        again = await api.ok("POST", invites, {"kind": "member",
                                               "email": "bob@example.org"}, ann)
        await api.ok("POST", f"{invites}/{again['hash']}/accept", {}, bob)
        await api.ok("POST", "/join", {"room": room["id"]}, bob)
