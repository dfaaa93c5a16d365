"""The page behind a room's web link, fetched from the service as a browser would."""

from __future__ import annotations

import html.parser

from orvix_service.tests.conftest import async_test, team_service


class Page(html.parser.HTMLParser):
    """What a browser would make of the page: its heading, links, scripts and outside sources."""

    def __init__(self, text: str):
        super().__init__()
        self.heading, self.links, self.scripts, self.sources = "", [], 0, []
        self._in_heading = False
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        self._in_heading = tag == "h1"
        self.scripts += tag == "script"
        if tag == "a":
            self.links.append(attrs.get("href"))
        for key in ("src", "srcset", "action"):
            if key in attrs:
                self.sources.append(attrs[key])
        if tag == "link":
            self.sources.append(attrs.get("href"))

    def handle_data(self, data):
        if self._in_heading:
            self.heading += data

    def handle_endtag(self, tag):
        self._in_heading = False


@async_test
async def test_a_room_link_opens_a_page_that_hands_the_room_to_the_program(tmp_path):
    async with team_service(tmp_path) as (_, _, http, running, api):
        ann, _ = await api.sign_in("ann@example.org", "Ann")
        public = await api.ok("POST", "/rooms", {"name": "Stand-up <b>&", "kind":
                                                 "public"}, ann)
        private = await api.ok("POST", "/rooms", {"name": "Board", "kind": "private"},
                               ann)
        invitation = await api.ok("POST", f"/rooms/{private['id']}/invites",
                                  {"kind": "member", "email": "bob@example.org"}, ann)
        guest = await api.ok("POST", f"/rooms/{private['id']}/invites",
                             {"kind": "guest"}, ann)
        closed = await api.ok("POST", "/rooms", {"name": "Old", "kind": "public"}, ann)
        await api.ok("DELETE", f"/rooms/{closed['id']}", token=ann)

        async def fetch(query: str):
            async with http.get(running.url + "/" + query,
                                allow_redirects=False) as answer:
                return answer.status, answer.headers, await answer.text()

        # The invitation's own link, as the mail carries it, on the service's origin.
        invite_query = invitation["url"][len("https://orvix.test/"):]
        rows = [
            # query, status, heading, the program's link on the page (or none)
            (f"?room={public['id']}", 200, "Stand-up <b>&",
             f"orvix://join/{public['id']}"),
            (f"?room={private['id']}", 200, "A private room",
             f"orvix://join/{private['id']}"),
            (invite_query, 200, "Board",
             f"orvix://join/{private['id']}?invite={invitation['hash']}"),
            (f"?room={private['id']}&invite=wrong-token", 410, "Invitation not valid",
             None),
            # Another room's invitation does not open this one.
            (f"?room={public['id']}&invite={guest['hash']}", 410,
             "Invitation not valid", None),
            (f"?room={closed['id']}", 404, "Room not found", None),
            ("?room=r_nosuchroom1", 404, "Room not found", None),
            ("", 400, "Not a room link", None),
            ("?room=", 400, "Not a room link", None),
            ("?room=%3Cscript%3E", 400, "Not a room link", None),
            ("?room=" + "a" * 65, 400, "Not a room link", None),
            (f"?room={public['id']}&room={private['id']}", 400, "Not a room link",
             None),
            (f"?room={private['id']}&invite=%22%3E%3Cscript%3E", 400,
             "Not a room link", None),
        ]
        for query, status, heading, link in rows:
            got, headers, text = await fetch(query)
            assert got == status, (query, got, text)
            page = Page(text)
            assert page.heading == heading, (query, page.heading)
            assert page.links == ([link] if link else []), (query, page.links)
            assert page.scripts == 0 and page.sources == [], query
            assert headers["Content-Type"] == "text/html; charset=utf-8"
            policy = headers["Content-Security-Policy"]
            assert policy.startswith("default-src 'none'; style-src 'sha256-"), policy
            assert "script-src" not in policy and "unsafe" not in policy
            assert headers["Referrer-Policy"] == "no-referrer"
            assert "<script" not in text
            if link:
                assert "orvix-desktop package" in text, query

        # Looking at the page changes nothing: the invitation is still open.
        detail = await api.ok("GET", f"/rooms/{private['id']}", token=ann)
        assert {i["hash"] for i in detail["invites"]} == {invitation["hash"],
                                                           guest["hash"]}
