"""The service's rules: sign-in by e-mail code, sessions, rooms and who may enter them.

`ServiceState` is the logic over a `store.Store`, a clock, a `MediaLink` (what it needs of the
media server) and a `Mailer`; the HTTP layer in `api.py` awaits it. Each step's reads and
writes are one synchronous function run by `_unit`: one store transaction on the store's own
executor, never on the event loop and never spanning a wait on the media server or the mail.
Every refusal is an `ApiError` whose text is shown to the user as it stands.
"""

from __future__ import annotations

import base64
import binascii
import functools
import hashlib
import ipaddress
import json
import logging
import secrets
import typing

import aiohttp

from orvix_service.address import MAX_EMAIL, parse_address
from orvix_service.clock import Clock
from orvix_service.limits import Limits
from orvix_service.mail import MailError, Mailer
from orvix_service.records import (DIRECT, KINDS, PUBLIC, Account, Invitation, Member, Room,
                                   SignIn)
from orvix_service.sign_up import ANYONE, REFUSED, SignUpPolicy
from orvix_service.store import Store
from orvix_service.text import is_valid_text

log = logging.getLogger("orvix_service")

# A code works for 15 minutes: the program's sign-in window and the mail say so.
CODE_TTL = 15 * 60
CODE_ATTEMPTS = 5
# Fresh codes: each client may ask for a few per address and code lifetime, and for a few more
# a minute in all, so that asking again cannot turn five tries per code into unlimited
# guessing. An address takes a few more codes from all clients together: enough that others
# asking for it cannot use up what its owner may ask for, few enough to bound its mail.
CODES_PER_ADDRESS = 5
CODES_PER_ADDRESS_ALL_CLIENTS = 20
CODES_PER_CLIENT = 30
CLIENT_WINDOW = 60
HOUR, DAY = 3600, 24 * 3600
# Limit events are kept as long as the longest window that counts them.
EVENT_HORIZON = DAY
# A network an address signed in from keeps limits of its own for so long.
KNOWN_NETWORK_TTL = 90 * DAY
# How often a session's last use is written down: the idle lifetime is counted in days.
SESSION_USE_STEP = 600
# Pokes: a caller may ring a few people a minute.
POKES_PER_MINUTE = 10
DIRECT_LINK_TTL = 24 * 3600
INVITE_TTL = 7 * 24 * 3600
MAX_NAME = 64
PNG_DATA = "data:image/png;base64,"
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
# Rooms looked at to find where someone poked is in a call: the ones they joined last.
POKE_LOOKUP_ROOMS = 20


class ApiError(Exception):
    def __init__(self, status: int, message: str):
        super().__init__(message)
        self.status = status
        self.message = message


class MediaLink(typing.Protocol):
    """What the service asks of the media server; room names there are room ids here."""

    # room id -> identity, name, joined_at_ms, for the rooms among `room_ids` with people in
    async def rooms(self, room_ids: list[str]) -> dict[str, list[dict]]: ...
    async def participants(self, room_id: str) -> list[dict]: ...
    async def send(self, room_id: str, identity: str, topic: str, payload: bytes) -> bool: ...
    async def remove(self, room_id: str, identity: str) -> None: ...
    async def close(self, room_id: str) -> None: ...


def _text(body: dict, key: str, limit: int, required: bool = True) -> str:
    value = body.get(key)
    if value is None and not required:
        return ""
    if not isinstance(value, str) or not is_valid_text(value):
        raise ApiError(400, f"The field {key} must be text.")
    value = value.strip()
    if len(value) > limit:
        raise ApiError(400, f"The field {key} is too long.")
    return value


def client_key(remote: str) -> str:
    """The client a request counts against: its source network, not its exact address, so that
    moving to another address of the same host or network does not reset its limits (all of
    loopback is one host; IPv4 counts by /24, IPv6 by /64)."""
    try:
        address = ipaddress.ip_address(remote)
    except ValueError:
        return remote
    if isinstance(address, ipaddress.IPv6Address) and address.ipv4_mapped is not None:
        address = address.ipv4_mapped
    if address.is_loopback:
        return "loopback"
    prefix = 24 if address.version == 4 else 64
    return str(ipaddress.ip_network(f"{address}/{prefix}", strict=False))


def token_digest(token: str) -> str:
    """What the store keeps of a bearer token or a sign-in id: its digest, so a copy of the
    database signs nobody in."""
    return hashlib.sha256(token.encode()).hexdigest()


def code_digest(sign_in_id: str, code: str) -> str:
    """What the store keeps of a sign-in code: a digest keyed with its sign-in id, which the
    store holds only as a digest, so the million codes cannot be tried against a copy."""
    return hashlib.sha256(f"{sign_in_id}:{code}".encode()).hexdigest()


def _email(value: str) -> str:
    address = parse_address(value)
    if address is None:
        raise ApiError(400, "Enter a valid e-mail address.")
    return address


def _one_unit(work):
    """The awaitable form of a `ServiceState` method whose reads and writes are one unit: it
    runs by `_unit`, and an `ApiError` it returns is raised once its writes are kept."""
    @functools.wraps(work)
    async def run(self, *args, **kwargs):
        return await self._unit(functools.partial(work, self, *args, **kwargs))
    return run


class ServiceState:
    def __init__(self, store: Store, media: MediaLink, clock: Clock, web_origin: str,
                 media_url: str, mint: typing.Callable[[str, str, str], str], mailer: Mailer,
                 limits: Limits = Limits(), sign_up: SignUpPolicy = ANYONE):
        self.store = store
        self.sign_up = sign_up
        self.media = media
        self.clock = clock
        self.web_origin = web_origin.rstrip("/")
        self.media_url = media_url
        self.mint = mint  # (identity, name, room id) -> access token
        self.mailer = mailer
        self.limits = limits

    def now(self) -> int:
        return int(self.clock.now())

    async def _unit(self, work, *args):
        """Runs `work(*args)` as one store transaction off the event loop. A `work` that
        returns an `ApiError` has it raised once its writes are kept (a counted wrong try)."""
        answer = await self.store.run(lambda: work(*args))
        if isinstance(answer, ApiError):
            raise answer
        return answer

    async def check_database(self) -> None:
        """Asks the store's database something; `StoreUnavailable` when it is gone."""
        await self._unit(self.store.ping)

    # ---- sign-in ---------------------------------------------------------------------------

    def _within_limit(self, key: str, limit: int, window: float) -> bool:
        """Counts one more event for `key` unless `limit` events fell in the last `window` s."""
        now = self.clock.now()
        return self.store.count_event(key, now, now - window, limit)

    def _count_mail(self, address: str, account_id: str | None = None,
                    known_network: str | None = None) -> None:
        """Counts one mail to `address` (sent for `account_id`), or refuses it when either has
        had its hour's or its day's share; a refusal undoes the counts with the transaction.
        Each window counts under a key of its own; codes asked from a network the address
        signed in from count apart (`known_network`), so strangers cannot use up its share."""
        lim = self.limits
        windows = []  # (key, limit, window, refusal), checked in order
        if account_id is not None:
            key = "mail-account:" + account_id
            windows += [(key + " hour", lim.mail_per_account_hour, HOUR,
                         "You have e-mailed too many invitations this hour. Copy the link and "
                         "send it yourself, or try again later."),
                        (key + " day", lim.mail_per_account_day, DAY,
                         "You have e-mailed too many invitations today. Copy the link and send "
                         "it yourself, or try again tomorrow.")]
        key = "mail-address:" + address
        if known_network is not None:
            key += " from:" + known_network
        windows += [(key + " hour", lim.mail_per_address_hour, HOUR,
                     "Too many mails were sent to this address in the last hour. "
                     "Try again later."),
                    (key + " day", lim.mail_per_address_day, DAY,
                     "Too many mails were sent to this address today. Try again tomorrow.")]
        for key, limit, window, refusal in windows:
            if not self._within_limit(key, limit, window):
                raise ApiError(429, refusal)

    async def request_code(self, body: dict, client: str = "") -> dict:
        """`client` is the caller's source address; limits count by `client_key` of it."""
        email = _email(_text(body, "email", MAX_EMAIL))
        await self._unit(self._check_sign_up, email)
        sign_in_id, code = await self._unit(self._new_sign_in, email, client_key(client))
        try:
            await self.mailer.send({"to": email, "kind": "code", "id": sign_in_id,
                                    "code": code, "minutes": CODE_TTL // 60})
        except MailError:
            # The code never reached anyone: it goes, and the person is told to try again.
            await self._unit(self.store.delete_sign_in, token_digest(sign_in_id))
            raise ApiError(503, "The sign-in code could not be sent. "
                                "Try again in a few minutes.") from None
        return {"id": sign_in_id}

    def _check_sign_up(self, email: str) -> None:
        """Refuses an address the service's `[accounts]` rule keeps out, before any code."""
        has_account = self.store.account_by_email(email) is not None
        invited = not has_account and self.sign_up.needs_invitation_lookup(email) and \
            self.store.has_open_invitation(email, self.now())
        if not self.sign_up.allows(email, has_account, invited):
            raise ApiError(403, REFUSED)

    def _known(self, email: str, client: str) -> bool:
        return self.store.known_network(email, client, self.clock.now() - KNOWN_NETWORK_TTL)

    def _new_sign_in(self, email: str, client: str) -> tuple[str, str]:
        """A new sign-in's id and code; the store keeps only their digests."""
        self.store.prune(self.clock.now(), EVENT_HORIZON)
        self.store.prune_known_networks(self.clock.now() - KNOWN_NETWORK_TTL)
        self.store.prune_sessions(self.clock.now() - self.limits.session_days * DAY,
                                  self.clock.now() - self.limits.session_idle_days * DAY)
        known = self._known(email, client)
        too_many = ApiError(429, "Too many sign-in codes were asked for. "
                                 "Wait a few minutes and try again.")
        if not self._within_limit("client:" + client, CODES_PER_CLIENT, CLIENT_WINDOW):
            raise too_many
        if not self._within_limit(f"address:{email} client:{client}", CODES_PER_ADDRESS,
                                  CODE_TTL):
            raise too_many
        # Strangers asking for an address share its allowance; the networks it signed in from
        # are held only by their own limits.
        if not known and not self._within_limit("address:" + email,
                                                CODES_PER_ADDRESS_ALL_CLIENTS, CODE_TTL):
            raise too_many
        # A new code replaces the one this client asked for earlier; another client's request
        # for the same address leaves it alone, so nobody can cancel someone else's sign-in.
        # Each code is tried only with its own sign-in id, which only its asker knows.
        self._count_mail(email, known_network=client if known else None)
        self.store.delete_sign_ins_of(email, client)
        # The program takes exactly six digits.
        sign_in_id, code = secrets.token_urlsafe(12), f"{secrets.randbelow(1_000_000):06d}"
        self.store.save_sign_in(SignIn(id=token_digest(sign_in_id), email=email, client=client,
                                       code=code_digest(sign_in_id, code),
                                       expires=self.now() + CODE_TTL))
        return sign_in_id, code

    async def verify(self, body: dict) -> dict:
        # A wrong code is refused only once its try is counted (the transaction kept it).
        return await self._unit(self._check_code, body)

    def _check_code(self, body: dict) -> dict | ApiError:
        sign_in_id = _text(body, "id", 64)
        sign_in = self.store.sign_in(token_digest(sign_in_id))
        code = _text(body, "code", 16)
        wrong = ApiError(400, "That code is wrong or has expired. Ask for a new one.")
        if sign_in is None or sign_in.used or self.now() >= sign_in.expires:
            raise wrong
        # Every try counts against the address, whichever client makes it: from all the
        # networks it never signed in from together, or from one it did on its own.
        tries = "tries:" + sign_in.email
        if self._known(sign_in.email, sign_in.client):
            tries += " known:" + sign_in.client
        if not self._within_limit(tries, self.limits.code_tries_per_address, CODE_TTL) or \
                not self._within_limit(tries + " day", self.limits.code_tries_per_address_day,
                                       DAY):
            raise ApiError(429, "Too many codes were tried for this address. "
                                "Wait a few minutes, then ask for a new code.")
        # Any text the client sends is a wrong code, and counts as a try.
        if not secrets.compare_digest(sign_in.code, code_digest(sign_in_id, code)):
            sign_in.failures += 1
            if sign_in.failures >= CODE_ATTEMPTS:
                sign_in.used = True
            self.store.save_sign_in(sign_in)
            return wrong
        self.store.delete_sign_in(sign_in.id)
        account = self.store.account_by_email(sign_in.email)
        if account is None:
            account = Account(id="u_" + secrets.token_hex(6), email=sign_in.email)
            self.store.save_account(account)
        self.store.add_known_network(sign_in.email, sign_in.client, self.clock.now())
        token = secrets.token_urlsafe(32)
        self.store.add_session(token_digest(token), account.id, self.clock.now())
        return {"token": token, "principal": account.principal()}

    @_one_unit
    def account(self, token: str | None) -> Account | ApiError:
        digest = token_digest(token or "")
        session = self.store.session(digest)
        expired = ApiError(401, "Your session has expired. Sign in again.")
        if session is None:
            return expired
        account_id, created, last_used = session
        now = self.clock.now()
        if now >= created + self.limits.session_days * DAY or \
                now >= last_used + self.limits.session_idle_days * DAY:
            self.store.delete_session(digest)
            return expired
        # Its use is written down now and then, not on every request.
        if now - last_used >= SESSION_USE_STEP:
            self.store.touch_session(digest, now)
        account = self.store.account(account_id)
        return expired if account is None else account

    @_one_unit
    def rename_account(self, account: Account, body: dict) -> dict:
        account.name = _text(body, "name", MAX_NAME)
        self.store.save_account(account)
        return account.principal()

    @_one_unit
    def logout(self, token: str | None) -> dict:
        self.store.delete_session(token_digest(token or ""))
        return {}

    @_one_unit
    def logout_everywhere(self, account: Account) -> dict:
        """Ends every session of `account`, on every device, the caller's own too."""
        return {"ended": self.store.delete_sessions_of(account.id)}

    # ---- rooms -------------------------------------------------------------------------------

    def _expired(self, room: Room) -> bool:
        return room.kind == DIRECT and room.expires is not None and self.now() >= room.expires

    def _drop_lapsed_invites(self, room: Room) -> None:
        # A lapsed invitation is no longer open: it is neither listed nor counted.
        lapsed = [h for h, i in room.invites.items() if i.expires <= self.now()]
        for invitation_hash in lapsed:
            del room.invites[invitation_hash]
        if lapsed:
            self.store.save_room(room)

    def room(self, room_id: str) -> Room:
        room = self.store.room(room_id)
        if room is None:
            raise ApiError(404, "This room does not exist or was closed.")
        if self._expired(room):
            raise ApiError(410, "This call link has expired.")
        self._drop_lapsed_invites(room)
        return room

    def _invited(self, room: Room, account: Account | None) -> Invitation | None:
        if account is None:
            return None
        return next((i for i in room.invites.values() if i.kind == "member"
                     and i.email == account.email and i.expires > self.now()), None)

    def may_enter(self, room: Room, account: Account | None) -> bool:
        if room.kind == PUBLIC:
            return True
        if account is None:
            return False
        if room.kind == DIRECT:
            # A quick-call link admits whoever it was given to.
            return not room.members.get(account.id, Member(account.id, "")).revoked
        return room.is_member(account.id) or self._invited(room, account) is not None

    def visible_room(self, room_id: str, account: Account | None) -> Room:
        room = self.room(room_id)
        if not self.may_enter(room, account):
            raise ApiError(403, "You don't have access to this room.")
        return room

    def owned_room(self, room_id: str, account: Account) -> Room:
        room = self.room(room_id)
        if room.owner != account.id:
            if not self.may_enter(room, account):
                raise ApiError(403, "You don't have access to this room.")
            raise ApiError(403, "Only the room's owner can do that.")
        return room

    def _rooms_of(self, account: Account) -> list[Room]:
        return [r for r in self.store.rooms_of(account.id)
                if r.is_member(account.id) and not self._expired(r)]

    @_one_unit
    def list_rooms(self, account: Account) -> list:
        listed = self._rooms_of(account)
        for room in listed:
            self._drop_lapsed_invites(room)
        return [r.record(listed=True) for r in listed]

    async def live_rooms(self, account: Account) -> dict:
        room_ids = await self._unit(lambda: [r.id for r in self._rooms_of(account)])
        answer = {}
        for room_id, people in (await self.media.rooms(room_ids)).items():
            if people and room_id in room_ids:
                answer[room_id] = {"count": len(people), "names": [p["name"] for p in people],
                                   "since": min(p["joined_at_ms"] for p in people) // 1000}
        return answer

    @_one_unit
    def create_room(self, account: Account, body: dict) -> dict:
        if account.kind != "user":
            raise ApiError(403, "Only full accounts can create rooms.")
        name = _text(body, "name", MAX_NAME)
        kind = body.get("kind", "private")
        if kind not in KINDS:
            raise ApiError(400, "The kind of room must be direct, public or private.")
        if not name:
            raise ApiError(400, "Give the room a name.")
        if self.store.count_rooms(account.id, self.now()) >= self.limits.rooms_per_account:
            raise ApiError(403, f"You have {self.limits.rooms_per_account} rooms, as many as "
                                "one account may have. Close one you no longer use first.")
        room = Room(id="r_" + secrets.token_hex(6), name=name, kind=kind, owner=account.id,
                    created=self.clock.now())
        if kind == DIRECT:
            room.expires = self.now() + DIRECT_LINK_TTL
        self.store.save_room(room)
        return room.record()

    async def detail(self, account: Account | None, room_id: str) -> dict:
        def read():
            room = self.visible_room(room_id, account)
            return room, {m.id: self._name(m.id) for m in room.members.values()}
        room, names = await self._unit(read)
        try:
            people = [{"id": p["identity"], "name": p["name"]}
                      for p in await self.media.participants(room.id)]
        except aiohttp.ClientError as e:
            # The room's own record does not depend on the call: answer without its people.
            log.warning("media server call failed: %s", e)
            people = None
        # Open invitations carry their links (a guest link admits whoever uses it first), so
        # only the owner, who manages them, sees them.
        owner = account is not None and account.id == room.owner
        return {
            "room": room.record(),
            "people": people,
            "members": [{"id": m.id, "name": names[m.id], "kind": m.kind,
                         "revoked": m.revoked} for m in room.members.values()],
            "invites": [{"hash": i.hash, "email": i.email, "expires": i.expires}
                        for i in room.invites.values()] if owner else [],
        }

    def _name(self, account_id: str) -> str:
        account = self.store.account(account_id)
        return account.name if account else ""

    @_one_unit
    def keep_room(self, account: Account, room_id: str) -> dict:
        room = self.owned_room(room_id, account)
        room.expires = None
        self.store.save_room(room)
        return room.record()

    @_one_unit
    def update_room(self, account: Account, room_id: str, body: dict) -> dict:
        room = self.owned_room(room_id, account)
        name = _text(body, "name", MAX_NAME, required=False)
        if "icon" in body:
            icon = body["icon"]
            if icon is not None:
                self._check_icon(icon)
                if room.icon is None and self.store.count_icons(account.id) >= \
                        self.limits.icons_per_account:
                    raise ApiError(403, f"Your rooms have {self.limits.icons_per_account} "
                                        "icons, as many as one account may have.")
            room.icon = icon
        if name:
            room.name = name
        self.store.save_room(room)
        return room.record()

    def _check_icon(self, icon) -> None:
        kib = -(-self.limits.icon_bytes // 1024)
        bad = ApiError(400, f"The icon must be a PNG image of at most {kib} KB.")
        if not isinstance(icon, str) or not icon.startswith(PNG_DATA):
            raise bad
        data = icon[len(PNG_DATA):]
        if len(data) > (self.limits.icon_bytes + 2) // 3 * 4:
            raise bad
        try:
            picture = base64.b64decode(data, validate=True)
        except (ValueError, binascii.Error):
            raise bad from None
        if len(picture) > self.limits.icon_bytes or not picture.startswith(PNG_SIGNATURE):
            raise bad

    async def icon(self, account: Account, room_id: str) -> tuple[str, str] | None:
        """The picture (its data URL) of a room the account may see, and its digest; None
        without one."""
        def read():
            room = self.visible_room(room_id, account)
            if room.icon is None:
                return None
            return room.icon, room.icon_digest
        return await self._unit(read)

    async def close_room(self, account: Account, room_id: str) -> dict:
        def close():
            room = self.owned_room(room_id, account)
            self.store.delete_room(room.id)
            return room
        room = await self._unit(close)
        await self.media.close(room.id)
        return {}

    # ---- invitations and members -------------------------------------------------------------

    async def invite(self, account: Account, room_id: str, body: dict) -> dict:
        room, invitation, email = await self._unit(self._new_invitation, account, room_id, body)
        emailed = bool(body.get("send") is True and email)
        if emailed:
            try:
                await self.mailer.send({"to": email, "kind": "invitation", "room": room.id,
                                        "room_name": room.name,
                                        "from": account.name or account.email,
                                        "url": invitation.url})
            except MailError:
                # Nobody got the link: the invitation goes, and the owner is told to try again.
                def drop():
                    kept = self.store.room(room.id)
                    if kept is not None and kept.invites.pop(invitation.hash, None) is not None:
                        self.store.save_room(kept)
                await self._unit(drop)
                raise ApiError(503, "The invitation could not be e-mailed. "
                                    "Try again in a few minutes.") from None
        return {"url": invitation.url, "hash": invitation.hash, "emailed": emailed}

    def _new_invitation(self, account: Account, room_id: str, body: dict):
        room = self.owned_room(room_id, account)
        kind = body.get("kind")
        if kind not in ("guest", "member"):
            raise ApiError(400, "The kind of invitation must be guest or member.")
        email = _text(body, "email", MAX_EMAIL, required=False)
        if kind == "member" or email:
            email = _email(email)
        lim = self.limits
        if len(room.invites) >= lim.open_invites_per_room:
            raise ApiError(403, f"This room has {lim.open_invites_per_room} open invitations, "
                                "as many as a room may have. Revoke some first.")
        if self.store.count_open_invites(account.id, self.now()) >= lim.open_invites_per_account:
            raise ApiError(403, f"Your rooms have {lim.open_invites_per_account} open "
                                "invitations, as many as one account may have. Revoke some "
                                "first.")
        if body.get("send") is True and email:
            self._count_mail(email, account.id)
        invitation_hash = secrets.token_urlsafe(12)
        url = f"{self.web_origin}/?room={room.id}&invite={invitation_hash}"
        invitation = room.invites[invitation_hash] = Invitation(
            hash=invitation_hash, kind=kind, email=email if kind == "member" else None,
            expires=self.now() + INVITE_TTL, url=url)
        self.store.save_room(room)
        return room, invitation, email

    @_one_unit
    def accept(self, account: Account, room_id: str, invitation_hash: str) -> dict:
        room = self.room(room_id)
        invitation = room.invites.get(invitation_hash)
        if invitation is None or invitation.expires <= self.now():
            raise ApiError(410, "This invitation was used, revoked or has expired.")
        if invitation.kind == "member" and invitation.email != account.email:
            raise ApiError(403, "This invitation is for another e-mail address.")
        removed = room.members.get(account.id)
        if invitation.kind == "guest" and removed is not None and removed.revoked:
            # A link anyone may use does not bring back someone the owner removed; an
            # invitation to their own address, made since, does.
            raise ApiError(403, "You were removed from this room. Ask its owner to invite "
                                "you again.")
        del room.invites[invitation_hash]
        if account.id != room.owner:
            room.members[account.id] = Member(account.id, invitation.kind)
        self.store.save_room(room)
        return room.record()

    @_one_unit
    def revoke(self, account: Account, room_id: str, invitation_hash: str) -> dict:
        room = self.owned_room(room_id, account)
        if room.invites.pop(invitation_hash, None) is None:
            raise ApiError(404, "This invitation does not exist.")
        self.store.save_room(room)
        return {}

    async def remove_member(self, account: Account, room_id: str, member_id: str) -> dict:
        room = await self._unit(self._remove_member, account, room_id, member_id)
        await self.media.remove(room.id, member_id)
        return {}

    def _remove_member(self, account: Account, room_id: str, member_id: str) -> Room:
        room = self.owned_room(room_id, account)
        member = room.members.get(member_id)
        if member is None:
            if room.kind != DIRECT:
                raise ApiError(404, "This person is not a member of the room.")
            member = room.members[member_id] = Member(member_id, "guest")
        member.revoked = True
        # The invitations to their address that are still open go with them: none made
        # before the removal lets them back in.
        removed = self.store.account(member_id)
        if removed is not None:
            for invitation_hash in [h for h, i in room.invites.items()
                                    if i.kind == "member" and i.email == removed.email]:
                del room.invites[invitation_hash]
        self.store.save_room(room)
        return room

    # ---- calls -------------------------------------------------------------------------------

    @_one_unit
    def join(self, account: Account | None, body: dict) -> dict:
        room = self.visible_room(_text(body, "room", 128), account)
        invitation = self._invited(room, account)
        if invitation is not None and not room.is_member(account.id):
            del room.invites[invitation.hash]
            room.members[account.id] = Member(account.id, "member")
        if room.kind == DIRECT and room.expires is not None:
            room.expires = max(room.expires, self.now() + DIRECT_LINK_TTL)  # the link is in use
        if account is None:
            identity, name = "guest-" + secrets.token_hex(4), "Guest"
        else:
            identity, name = account.id, account.name
        self.store.save_room(room)
        poke_key = secrets.token_urlsafe(16)
        self.store.set_poke_key(room.id, identity, poke_key)
        return {"room_name": room.name, "identity": identity, "url": self.media_url,
                "token": self.mint(identity, name, room.id), "poke_key": poke_key}

    def _share_a_room(self, account: Account, principal: str) -> bool:
        return any(r.is_member(principal) for r in self._rooms_of(account))

    async def poke(self, account: Account, room_id: str, body: dict) -> dict:
        room, target, keys = await self._unit(self._poke_targets, account, room_id, body)
        if any(p["identity"] == target for p in await self.media.participants(room.id)):
            return {"here": True}
        reached = False
        for other, key in keys.items():
            if key is None or not any(p["identity"] == target
                                      for p in await self.media.participants(other)):
                continue
            message = {"type": "poke", "room": room.id, "room_name": room.name,
                       "from": account.name or account.email, "at": int(self.clock.now() * 1000),
                       "key": key}
            if await self.media.send(other, target, "orvix.poke", json.dumps(message).encode()):
                reached = True
                await self._unit(self.store.add_poke, room.id, other, target)
        return {"reached": reached}

    def _poke_targets(self, account: Account, room_id: str, body: dict):
        room = self.visible_room(room_id, account)
        target = _text(body, "principal", 64)
        # Only people who share a room with the caller can be rung, and only a few a
        # minute: otherwise a poke would tell anyone whether anybody is in a call.
        if not self._share_a_room(account, target):
            raise ApiError(403, "You can only poke people who share a room with you.")
        if not self._within_limit("poke:" + account.id, POKES_PER_MINUTE, 60):
            raise ApiError(429, "You have poked too often. Wait a minute and try again.")
        keys = {r: self.store.poke_key(r, target)
                for r in self.store.joined_rooms(target, POKE_LOOKUP_ROOMS) if r != room.id}
        return room, target, keys

    async def take_event(self, digest: str, expires: float) -> bool:
        """Whether the media server's event with this body digest is new: each is taken once
        while its token is good."""
        return await self._unit(self.store.take_webhook, digest, self.clock.now(), expires)

    async def call_over(self, room_id: str) -> None:
        """The call of `room_id` emptied: tell everyone it poked that it is over."""
        poked = await self._unit(lambda: [(other, target, self.store.poke_key(other, target))
                                          for other, target in self.store.take_pokes(room_id)])
        for other, target, key in poked:
            if key is not None:
                message = {"type": "over", "room": room_id, "at": int(self.clock.now() * 1000),
                           "key": key}
                await self.media.send(other, target, "orvix.poke", json.dumps(message).encode())
