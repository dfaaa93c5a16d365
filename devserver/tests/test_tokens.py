import base64
import hashlib
import hmac
import time

import jwt
import pytest

from orvix_service import tokens

KEYS = {"devkey": "secret"}
NOW = 1_800_000_000


def claims(**overrides):
    base = {"iss": "devkey", "sub": "alice", "nbf": NOW - 10, "exp": NOW + 3600,
            "video": {"room": "r1", "roomJoin": True}}
    base.update(overrides)
    return base


def raw_token(payload: str, secret: str = "secret") -> str:
    """An HS256 token over `payload` exactly as written (JSON a library would not produce)."""
    def part(data: bytes) -> str:
        return base64.urlsafe_b64encode(data).rstrip(b"=").decode()
    head = part(b'{"alg":"HS256","typ":"JWT"}') + "." + part(payload.encode())
    signature = hmac.new(secret.encode(), head.encode(), hashlib.sha256).digest()
    return head + "." + part(signature)


VIDEO = '"video":{"room":"r1","roomJoin":true}'


def test_minted_token_round_trips_with_its_grants():
    token = tokens.mint_token("devkey", "secret", "alice", "r1", name="Alice",
                              attributes={"orvix.away": "0"}, now=NOW)
    grant = tokens.verify_token(token, KEYS, now=NOW + 60)
    assert (grant.identity, grant.room, grant.name) == ("alice", "r1", "Alice")
    assert grant.attributes == {"orvix.away": "0"}
    assert grant.can_update_metadata and grant.can_publish and grant.can_publish_data


@pytest.mark.parametrize("token, status, text", [
    ("", 401, "no access token"),
    ("not-a-jwt", 401, "malformed access token"),
    ("x" * 9000, 401, "access token too large"),
    (jwt.encode(claims(), "wrong-secret", algorithm="HS256"), 401, "invalid access token"),
    (jwt.encode(claims(iss="other"), "secret", algorithm="HS256"), 401, "unknown API key"),
    (jwt.encode(claims(exp=NOW - 120), "secret", algorithm="HS256"), 401, "access token expired"),
    (jwt.encode(claims(nbf=NOW + 600), "secret", algorithm="HS256"), 401,
     "access token not valid yet"),
    (jwt.encode({k: v for k, v in claims().items() if k != "exp"}, "secret", algorithm="HS256"),
     401, "invalid access token"),
    (jwt.encode(claims(video={"room": "r1"}), "secret", algorithm="HS256"), 403,
     "token does not allow joining a room"),
    (jwt.encode(claims(video={"roomJoin": True}), "secret", algorithm="HS256"), 403,
     "token names no room"),
    (jwt.encode(claims(sub=""), "secret", algorithm="HS256"), 401, "token names no identity"),
    (jwt.encode(claims(alg_none=1), "", algorithm="none"), 401, "invalid access token"),
    # Claims of the wrong JSON type are refusals, not faults of the server.
    (jwt.encode(claims(iss=["devkey"]), "secret", algorithm="HS256"), 401, "unknown API key"),
    (jwt.encode(claims(iss={"devkey": 1}), "secret", algorithm="HS256"), 401, "unknown API key"),
    (raw_token('{"iss":"devkey","sub":"alice","exp":1e400,' + VIDEO + '}'), 401,
     "malformed exp in access token"),
    (jwt.encode(claims(exp="tomorrow"), "secret", algorithm="HS256"), 401,
     "malformed exp in access token"),
    (jwt.encode(claims(nbf=True), "secret", algorithm="HS256"), 401,
     "malformed nbf in access token"),
    (raw_token('{"iss":"devkey","sub":"alice","exp":1900000000,"iat":-1e400,' + VIDEO + '}'),
     401, "malformed iat in access token"),
])
def test_refused_tokens(token, status, text):
    with pytest.raises(tokens.TokenError) as refused:
        tokens.verify_token(token, KEYS, now=NOW)
    assert (refused.value.status, refused.value.text) == (status, text)


def test_grant_defaults_follow_the_token_rules():
    token = jwt.encode(claims(jti="fallback", sub="", video={
        "room": "r1", "roomJoin": True, "canPublish": False}), "secret", algorithm="HS256")
    grant = tokens.verify_token(token, KEYS, now=NOW)
    assert grant.identity == "fallback"
    # Data publishing follows publishing when absent; own metadata updates default to no.
    assert not grant.can_publish and not grant.can_publish_data
    assert not grant.can_update_metadata and grant.can_subscribe


def test_room_service_tokens_carry_the_grant_each_method_needs():
    mint = tokens.mint_admin_token
    tokens.verify_admin_token(mint("devkey", "secret", "ListRooms"), KEYS, "ListRooms")
    tokens.verify_admin_token(mint("devkey", "secret", "SendData", "r1"), KEYS, "SendData", "r1")
    join_token = tokens.mint_token("devkey", "secret", "alice", "r1")
    refused = [
        ("", "ListRooms", None),
        (join_token, "RemoveParticipant", "r1"),  # a join token administers nothing
        (mint("devkey", "other", "ListRooms"), "ListRooms", None),  # wrong secret
        (mint("devkey", "secret", "ListRooms"), "DeleteRoom", "r1"),  # roomList is not roomCreate
        (mint("devkey", "secret", "SendData", "r1"), "SendData", "r2"),  # another room
        (mint("devkey", "secret", "DeleteRoom"), "RemoveParticipant", "r1"),
        (mint("devkey", "secret", "ListRooms"), "NoSuchMethod", None),
    ]
    for token, method, room in refused:
        with pytest.raises(tokens.TokenError):
            tokens.verify_admin_token(token, KEYS, method, room)
    # Real clock path: a fresh token passes without an explicit time.
    tokens.verify_token(tokens.mint_token("devkey", "secret", "a", "r", now=time.time()), KEYS)


def test_a_resume_ignores_the_expiry_but_not_the_signature():
    expired = jwt.encode(claims(exp=NOW - 120), "secret", algorithm="HS256")
    assert tokens.verify_token(expired, KEYS, now=NOW, check_expiry=False).identity == "alice"
    lapsed = tokens.mint_token("devkey", "secret", "bob", "r1", ttl=-3600, now=time.time())
    assert tokens.verify_token(lapsed, KEYS, check_expiry=False).identity == "bob"
    for forged in (jwt.encode(claims(exp=NOW - 120), "wrong", algorithm="HS256"),
                   jwt.encode(claims(exp="never"), "secret", algorithm="HS256"),
                   jwt.encode(claims(exp=NOW - 120, nbf=NOW + 600), "secret", algorithm="HS256")):
        with pytest.raises(tokens.TokenError):
            tokens.verify_token(forged, KEYS, now=NOW, check_expiry=False)
