"""How much the service does for one account, one address or one client: the `[limits]`
settings of the config file, each with a default that a small team never meets.

A limit reached is a refusal the program shows (`state.ApiError`); nothing past it is stored,
mailed or kept open.
"""

from __future__ import annotations

import dataclasses


@dataclasses.dataclass(frozen=True)
class Limits:
    # Mail: invitations one account has mailed, and every mail to one address (its sign-in
    # codes and the invitations sent to it), per hour and per day.
    mail_per_account_hour: int = 30
    mail_per_account_day: int = 100
    mail_per_address_hour: int = 10
    mail_per_address_day: int = 20
    # Sign-in codes tried for one address, from every network that has not signed in to it
    # before, per code lifetime (15 minutes) and per day. A network the address signed in from
    # has the same allowance of its own, so strangers guessing cannot lock the owner out.
    code_tries_per_address: int = 10
    code_tries_per_address_day: int = 30
    # Sessions: one ends this many days after its sign-in, or once unused for so many days.
    session_days: int = 90
    session_idle_days: int = 30
    # Connections: seconds a client has to send a request's headers once connected, seconds a
    # kept-alive connection may wait for its next request, and how many connections one client
    # address may hold open (reverse proxies named as trusted are not held to it).
    header_timeout: int = 10
    idle_timeout: int = 30
    connections_per_address: int = 128
    # What one account keeps: rooms it owns, open invitations in one room and in all its
    # rooms, and rooms with an icon; an icon is a PNG of at most `icon_bytes`.
    rooms_per_account: int = 200
    open_invites_per_room: int = 100
    open_invites_per_account: int = 500
    icons_per_account: int = 50
    icon_bytes: int = 256 * 1024

    @classmethod
    def fields(cls) -> list[str]:
        return [f.name for f in dataclasses.fields(cls)]


# The development server: the same checks with room for test runs that sign in all day; an
# icon is as large as anywhere.
DEVELOPMENT = Limits(**({name: 100_000 for name in Limits.fields()}
                        | {"icon_bytes": Limits.icon_bytes}))
