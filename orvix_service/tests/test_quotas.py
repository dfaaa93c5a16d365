"""What one account keeps is bounded: rooms, open invitations per room and in all its rooms,
icons and their size; room lists name icons by digest, and the picture is served apart."""

from __future__ import annotations

import base64

from orvix_service.tests.conftest import async_test, team_service

LIMITS = """
[limits]
rooms_per_account = 3
open_invites_per_room = 2
open_invites_per_account = 3
icons_per_account = 1
icon_bytes = 1000
"""


def png(size: int) -> str:
    return "data:image/png;base64," + base64.b64encode(
        b"\x89PNG\r\n\x1a\n" + bytes(size - 8)).decode()


@async_test
async def test_rooms_invitations_and_icons_of_one_account_are_bounded(tmp_path):
    async with team_service(tmp_path, LIMITS) as (_, _, _, _, api):
        ann, _ = await api.sign_in("ann@example.org")
        rooms = [await api.ok("POST", "/rooms", {"name": f"R{n}"}, ann)
                 for n in range(3)]
        status, refused = await api.call("POST", "/rooms", {"name": "R3"}, ann)
        assert status == 403 and "3 rooms" in refused["error"]
        await api.ok("DELETE", f"/rooms/{rooms.pop()['id']}", {}, ann)
        rooms.append(await api.ok("POST", "/rooms", {"name": "R3"}, ann))

        first, second = (f"/rooms/{r['id']}/invites" for r in rooms[:2])
        guest = {"kind": "guest"}
        made = [await api.ok("POST", first, guest, ann) for _ in range(2)]
        status, refused = await api.call("POST", first, guest, ann)
        assert status == 403 and "this room" in refused["error"].lower()
        await api.ok("POST", second, guest, ann)
        status, refused = await api.call("POST", second, guest, ann)
        assert status == 403 and "your rooms" in refused["error"].lower()
        await api.ok("DELETE", f"{first}/{made[0]['hash']}", {}, ann)
        await api.ok("POST", second, guest, ann)

        icon_of = [f"/rooms/{r['id']}" for r in rooms]
        for bad in (png(1001), "data:image/png;base64,!!!!",
                    "data:image/png;base64," + base64.b64encode(b"GIF89a").decode(),
                    "https://example.org/icon.png"):
            status, refused = await api.call("PATCH", icon_of[0], {"icon": bad}, ann)
            assert (status, refused["error"]) == (
                400, "The icon must be a PNG image of at most 1 KB."), bad[:40]
        await api.ok("PATCH", icon_of[0], {"icon": png(1000)}, ann)
        await api.ok("PATCH", icon_of[0], {"icon": png(900)}, ann)  # a new one
        status, refused = await api.call("PATCH", icon_of[1], {"icon": png(100)}, ann)
        assert status == 403 and "icons" in refused["error"]


@async_test
async def test_room_lists_name_icons_by_digest_and_the_picture_is_served_apart(tmp_path):
    async with team_service(tmp_path) as (_, _, http, running, api):
        ann, _ = await api.sign_in("ann@example.org")
        bob, _ = await api.sign_in("bob@example.org")
        room = await api.ok("POST", "/rooms", {"name": "Team"}, ann)
        plain = await api.ok("POST", "/rooms", {"name": "Plain"}, ann)
        icon = png(5000)
        saved = await api.ok("PATCH", f"/rooms/{room['id']}", {"icon": icon}, ann)
        assert saved["icon"] == icon  # the room itself still carries its picture

        listed = {r["id"]: r for r in await api.ok("GET", "/rooms", token=ann)}
        assert listed[plain["id"]]["icon"] is None
        path = listed[room["id"]]["icon"]
        assert path.startswith(f"/api/rooms/{room['id']}/icon?v=")
        headers = {"X-Orvix": "1", "Authorization": "Bearer " + ann}
        async with http.get(running.url + path, headers=headers) as answer:
            assert answer.status == 200
            assert await answer.json() == {"icon": icon}
            assert "immutable" in answer.headers["Cache-Control"]
            etag = answer.headers["ETag"]
        async with http.get(running.url + path,
                            headers={**headers, "If-None-Match": etag}) as answer:
            assert answer.status == 304
        # A new picture is a new address.
        await api.ok("PATCH", f"/rooms/{room['id']}", {"icon": png(4000)}, ann)
        relisted = {r["id"]: r for r in await api.ok("GET", "/rooms", token=ann)}
        assert relisted[room["id"]]["icon"] != path
        # Only those who may see the room get its picture.
        async with http.get(running.url + path, headers={
                "X-Orvix": "1", "Authorization": "Bearer " + bob}) as answer:
            assert answer.status == 403
        async with http.get(running.url + f"/api/rooms/{plain['id']}/icon",
                            headers=headers) as answer:
            assert answer.status == 404
