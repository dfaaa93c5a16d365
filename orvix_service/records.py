"""What the service keeps: accounts, sign-ins, sessions, rooms, members and invitations.

Plain records that a `store.Store` reads and writes; `state.ServiceState` changes them.
"""

from __future__ import annotations

import dataclasses
import hashlib
import typing

DIRECT, PUBLIC, PRIVATE = "direct", "public", "private"
KINDS = (DIRECT, PUBLIC, PRIVATE)


def icon_digest(icon: str) -> str:
    """What names a room's icon (its data URL) in room lists and in the program's cache."""
    return hashlib.sha256(icon.encode()).hexdigest()[:32]


@dataclasses.dataclass
class Account:
    id: str
    email: str
    name: str = ""
    kind: str = "user"

    def principal(self) -> dict:
        return {"id": self.id, "name": self.name, "kind": self.kind, "email": self.email}


@dataclasses.dataclass
class SignIn:
    id: str
    email: str
    code: str
    expires: float
    client: str = ""  # the client that asked for it (`state.client_key`)
    used: bool = False
    failures: int = 0

    # The columns `from_row` reads, in its order.
    COLUMNS: typing.ClassVar[str] = "id, email, code, expires, client, used, failures"

    @classmethod
    def from_row(cls, row) -> SignIn:
        return cls(id=row[0], email=row[1], code=row[2], expires=row[3], client=row[4],
                   used=bool(row[5]), failures=row[6])


@dataclasses.dataclass
class Member:
    id: str
    kind: str  # "member" or "guest"
    revoked: bool = False


@dataclasses.dataclass
class Invitation:
    hash: str
    kind: str  # "member" or "guest"
    email: str | None
    expires: int
    url: str


@dataclasses.dataclass
class Room:
    id: str
    name: str
    kind: str
    owner: str
    created: float
    icon: str | None = None
    expires: int | None = None  # a direct room's link lapses then, unless kept or in use
    icon_digest: str | None = None  # of `icon`, kept by the store
    members: dict = dataclasses.field(default_factory=dict)  # account id -> Member
    invites: dict = dataclasses.field(default_factory=dict)  # hash -> Invitation

    # The columns `from_row` reads, in its order.
    COLUMNS: typing.ClassVar[str] = "id, name, kind, owner, created, icon, expires, icon_digest"

    @classmethod
    def from_row(cls, row) -> Room:
        """The room of a row of COLUMNS, without its members and invitations."""
        room = cls(id=row[0], name=row[1], kind=row[2], owner=row[3], created=row[4],
                   icon=row[5], expires=row[6], icon_digest=row[7])
        if room.icon is not None and room.icon_digest is None:  # saved before digests
            room.icon_digest = icon_digest(room.icon)
        return room

    def record(self, listed: bool = False) -> dict:
        """The room as the API gives it; in a list (`listed`), its icon is the path that
        serves the picture, named by its digest, instead of the picture itself."""
        people = 1 + sum(1 for m in self.members.values() if not m.revoked)
        icon = self.icon
        if listed and icon is not None:
            icon = f"/api/rooms/{self.id}/icon?v={self.icon_digest}"
        return {"icon": icon, "id": self.id, "name": self.name, "kind": self.kind,
                "owner": self.owner, "expires": self.expires,
                # Public rooms and quick-call links admit people without counting them.
                "people": None if self.kind in (PUBLIC, DIRECT) else people,
                "invited": len(self.invites)}

    def row(self) -> tuple:
        """The room's row of COLUMNS, its icon's digest brought up to date first."""
        self.icon_digest = icon_digest(self.icon) if self.icon is not None else None
        return (self.id, self.name, self.kind, self.owner, self.created, self.icon, self.expires,
                self.icon_digest)

    def member_rows(self) -> list[tuple]:
        """The rows of the members table for this room: (room_id, account_id, kind, revoked)."""
        return [(self.id, m.id, m.kind, int(m.revoked)) for m in self.members.values()]

    def invite_rows(self) -> list[tuple]:
        """The rows of the invites table for this room: (hash, room_id, kind, email, expires,
        url)."""
        return [(i.hash, self.id, i.kind, i.email, i.expires, i.url)
                for i in self.invites.values()]

    def is_member(self, account_id: str) -> bool:
        m = self.members.get(account_id)
        return account_id == self.owner or (m is not None and not m.revoked)
