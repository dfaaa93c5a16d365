"""Sessions end: a lifetime from the sign-in and a time unused, both settings; the ended ones
are refused with the 401 on which the program asks to sign in again, and then pruned."""

from __future__ import annotations

from orvix_service.tests.conftest import async_test, team_service

DAY = 24 * 3600
LIMITS = """
[limits]
session_days = 60
session_idle_days = 20
"""


@async_test
async def test_a_session_ends_after_its_lifetime_or_unused_and_is_pruned(tmp_path):
    async with team_service(tmp_path, LIMITS) as (_, _, _, running, api):
        used, _ = await api.sign_in("ann@example.org")
        unused, _ = await api.sign_in("ann@example.org")

        # Used every 15 days, a session lasts to its lifetime; one left alone for its
        # idle time ends on its own.
        for _ in range(3):
            running.clock.advance(15 * DAY)
            await api.ok("GET", "/auth/me", token=used)
        status, refused = await api.call("GET", "/auth/me", token=unused)
        assert (status, refused["error"]) == (401, "Your session has expired. "
                                                   "Sign in again.")
        running.clock.advance(15 * DAY)  # day 60
        status, _ = await api.call("GET", "/rooms", token=used)
        assert status == 401

        # Sessions nobody asks about any more are pruned.
        stale, _ = await api.sign_in("bob@example.org")
        running.clock.advance(21 * DAY)
        fresh, _ = await api.sign_in("cat@example.org")
        sessions = running.store.db.execute("SELECT COUNT(*) FROM sessions").fetchone()
        assert sessions == (1,)
        await api.ok("GET", "/auth/me", token=fresh)
