"""Access tokens of the media server: HS256 JWTs carrying a video grant.

`mint_token` is what the service API uses to let a person into a room; `verify_token` is
what the media server checks on every `/rtc` connection.
"""

from __future__ import annotations

import dataclasses
import math
import time

import jwt

from orvix_service.text import all_text_valid

DEFAULT_TTL = 6 * 3600
MAX_TOKEN_BYTES = 8192
LEEWAY = 60


class TokenError(Exception):
    """A refused token; `status` is the HTTP status the refusal is sent with."""

    def __init__(self, status: int, text: str):
        super().__init__(text)
        self.status = status
        self.text = text


@dataclasses.dataclass(frozen=True)
class Grant:
    identity: str
    room: str
    name: str = ""
    metadata: str = ""
    attributes: dict = dataclasses.field(default_factory=dict)
    can_publish: bool = True
    can_subscribe: bool = True
    can_publish_data: bool = True
    can_update_metadata: bool = False
    hidden: bool = False
    expires_at: int = 0


def mint_token(api_key: str, api_secret: str, identity: str, room: str, *, name: str = "",
               metadata: str = "", attributes: dict | None = None, ttl: int = DEFAULT_TTL,
               can_update_metadata: bool = True, now: float | None = None) -> str:
    now = int(time.time() if now is None else now)
    claims = {
        "iss": api_key,
        "sub": identity,
        "nbf": now,
        "exp": now + ttl,
        "name": name,
        "video": {"room": room, "roomJoin": True, "canPublish": True, "canSubscribe": True,
                  "canPublishData": True, "canUpdateOwnMetadata": can_update_metadata},
    }
    if metadata:
        claims["metadata"] = metadata
    if attributes:
        claims["attributes"] = dict(attributes)
    return jwt.encode(claims, api_secret, algorithm="HS256")


def _instant(value) -> bool:
    return (isinstance(value, (int, float)) and not isinstance(value, bool)
            and math.isfinite(value) and abs(value) < 2**53)


def _check_window(claims: dict, what: str) -> None:
    """The validity window must be plain numbers: text, a list, or a number no clock can
    reach is refused here rather than failing later when it is compared or stored."""
    for claim in ("exp", "nbf", "iat"):
        if claim in claims and not _instant(claims[claim]):
            raise TokenError(401, f"malformed {claim} in {what}")


def _flag(grant: dict, key: str, default: bool) -> bool:
    value = grant.get(key, default)
    return value if isinstance(value, bool) else default


def verify_token(token: str, keys: dict[str, str], now: float | None = None,
                 check_expiry: bool = True) -> Grant:
    """Checks signature, validity window and the room-join grant; raises TokenError.

    `check_expiry` False accepts a token past its expiry: a resume of a session that is
    already in the room is not refused for the age of the token it joined with."""
    if not token:
        raise TokenError(401, "no access token")
    if len(token) > MAX_TOKEN_BYTES:
        raise TokenError(401, "access token too large")
    try:
        unverified = jwt.decode(token, options={"verify_signature": False})
    except jwt.PyJWTError:
        raise TokenError(401, "malformed access token") from None
    issuer = unverified.get("iss") if isinstance(unverified, dict) else None
    secret = keys.get(issuer) if isinstance(issuer, str) else None
    if secret is None:
        raise TokenError(401, "unknown API key")
    _check_window(unverified, "access token")
    if not all_text_valid(unverified):
        raise TokenError(401, "malformed access token")
    options = {"require": ["exp"], "verify_exp": check_expiry}
    try:
        if now is None:
            claims = jwt.decode(token, secret, algorithms=["HS256"], leeway=LEEWAY, options=options)
        else:
            # PyJWT reads the clock itself; check the window here against the given time.
            claims = jwt.decode(token, secret, algorithms=["HS256"],
                                options={**options, "verify_exp": False, "verify_nbf": False})
            if check_expiry and now > claims["exp"] + LEEWAY:
                raise jwt.ExpiredSignatureError()
            if now + LEEWAY < claims.get("nbf", 0):
                raise jwt.ImmatureSignatureError()
    except jwt.ExpiredSignatureError:
        raise TokenError(401, "access token expired") from None
    except jwt.ImmatureSignatureError:
        raise TokenError(401, "access token not valid yet") from None
    except jwt.PyJWTError:
        raise TokenError(401, "invalid access token") from None

    video = claims.get("video")
    if not isinstance(video, dict) or video.get("roomJoin") is not True:
        raise TokenError(403, "token does not allow joining a room")
    room = video.get("room")
    if not isinstance(room, str) or not room:
        raise TokenError(403, "token names no room")
    identity = claims.get("sub") or claims.get("jti")
    if not isinstance(identity, str) or not identity:
        raise TokenError(401, "token names no identity")
    attributes = claims.get("attributes") or {}
    if not isinstance(attributes, dict) or not all(
            isinstance(k, str) and isinstance(v, str) for k, v in attributes.items()):
        raise TokenError(401, "malformed attributes in access token")
    can_publish = _flag(video, "canPublish", True)
    return Grant(
        identity=identity,
        room=room,
        name=claims.get("name") if isinstance(claims.get("name"), str) else "",
        metadata=claims.get("metadata") if isinstance(claims.get("metadata"), str) else "",
        attributes=dict(attributes),
        can_publish=can_publish,
        can_subscribe=_flag(video, "canSubscribe", True),
        can_publish_data=_flag(video, "canPublishData", can_publish),
        can_update_metadata=_flag(video, "canUpdateOwnMetadata", False),
        hidden=_flag(video, "hidden", False),
        expires_at=int(claims["exp"]),
    )


# The grant each room-service method needs: room-wide rights, or `roomAdmin` over one room.
METHOD_GRANTS = {
    "CreateRoom": "roomCreate",
    "DeleteRoom": "roomCreate",
    "ListRooms": "roomList",
    "ListParticipants": "roomAdmin",
    "GetParticipant": "roomAdmin",
    "RemoveParticipant": "roomAdmin",
    "UpdateParticipant": "roomAdmin",
    "SendData": "roomAdmin",
    "UpdateRoomMetadata": "roomAdmin",
}
ADMIN_TTL = 300


def mint_admin_token(api_key: str, api_secret: str, method: str, room: str | None = None,
                     ttl: int = ADMIN_TTL, now: float | None = None) -> str:
    """A short-lived token for one room-service `method` (on `room` for the per-room ones)."""
    now = int(time.time() if now is None else now)
    video = {METHOD_GRANTS[method]: True}
    if room is not None:
        video["room"] = room
    claims = {"iss": api_key, "sub": "orvix-service", "nbf": now, "exp": now + ttl,
              "video": video}
    return jwt.encode(claims, api_secret, algorithm="HS256")


def verify_admin_token(token: str, keys: dict[str, str], method: str,
                       room: str | None = None) -> None:
    """Checks a room-service token: signature, validity window, and the grant `method` needs
    (for the per-room methods, on `room`); raises TokenError."""
    if not token or len(token) > MAX_TOKEN_BYTES:
        raise TokenError(401, "no admin token")
    try:
        unverified = jwt.decode(token, options={"verify_signature": False})
        issuer = unverified.get("iss") if isinstance(unverified, dict) else None
        secret = keys.get(issuer) if isinstance(issuer, str) else None
        if secret is None:
            raise TokenError(401, "unknown API key")
        _check_window(unverified, "admin token")
        claims = jwt.decode(token, secret, algorithms=["HS256"], leeway=LEEWAY,
                            options={"require": ["exp"]})
    except jwt.PyJWTError:
        raise TokenError(401, "invalid admin token") from None
    video = claims.get("video")
    grant = METHOD_GRANTS.get(method)
    if grant is None or not isinstance(video, dict) or video.get(grant) is not True:
        raise TokenError(403, "token does not allow this room-service call")
    if grant == "roomAdmin" and video.get("room") != room:
        raise TokenError(403, "token does not allow administering this room")
