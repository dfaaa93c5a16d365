"""What every store keeps and how, run on both: SQLite (a file) and PostgreSQL (the tests' own
server). One table of cases, two backends; "two hosts" are two stores on one database."""

from __future__ import annotations

import asyncio
import threading

import pytest

from orvix_service import migrations, pg_store
from orvix_service.records import Account, Invitation, Member, Room, SignIn
from orvix_service.sqlite_store import SqliteStore
from orvix_service.tests.postgres_server import PASSWORD


@pytest.fixture(params=["sqlite", "postgresql"])
def open_store(request, tmp_path):
    """Opens a store on this test's database; each call is another store (another host)."""
    opened = []
    if request.param == "sqlite":
        path = str(tmp_path / "orvix.db")

        def make():
            opened.append(SqliteStore(path))
            return opened[-1]
    else:
        from orvix_service.pg_store import PgStore
        server = request.getfixturevalue("postgres")
        url = server.url(server.new_database())

        def make():
            opened.append(PgStore(url, PASSWORD, connections=4))
            return opened[-1]
    make.backend = request.param
    yield make
    for store in opened:
        store.close()


def accounts(store):
    store.save_account(Account("u_1", "ann@example.org", "Ann"))
    store.save_account(Account("u_1", "ann@example.org", "Ann B", "guest"))
    assert store.account("u_1") == Account("u_1", "ann@example.org", "Ann B", "guest")
    assert store.account_by_email("ann@example.org").id == "u_1"
    assert store.account("u_2") is None and store.account_by_email("bob@example.org") is None


def sign_ins(store):
    store.save_sign_in(SignIn("s1", "ann@example.org", "123456", 1000.5, "loopback"))
    store.save_sign_in(SignIn("s2", "ann@example.org", "654321", 1000.5, "10.0.0.0/24"))
    tried = SignIn("s3", "bob@example.org", "111111", 900.25, "loopback", used=False,
                   failures=2)
    store.save_sign_in(tried)
    tried.failures, tried.used = 5, True
    store.save_sign_in(tried)
    assert store.sign_in("s3") == tried
    # Times keep their fractions (a single-precision column would not).
    store.save_sign_in(SignIn("s4", "cy@example.org", "1", 1_766_600_000.125, "loopback"))
    assert store.sign_in("s4").expires == 1_766_600_000.125
    store.delete_sign_ins_of("ann@example.org", "loopback")
    assert store.sign_in("s1") is None and store.sign_in("s2") is not None
    store.delete_sign_in("s2")
    assert store.sign_in("s2") is None
    store.count_event("old", 10.0, 0.0, 5)
    store.count_event("new", 995.0, 0.0, 5)
    # Pruning at 1000 s drops used and expired sign-ins and events older than its horizon.
    store.prune(1000.0, 100.0)
    assert store.sign_in("s3") is None and store.sign_in("s4") is not None
    assert store.count_event("old", 1000.0, 0.0, 1) is True  # the old one went
    assert store.count_event("new", 1000.0, 0.0, 1) is False  # the recent one stayed


def known_networks(store):
    store.add_known_network("ann@example.org", "loopback", 10.0)
    store.add_known_network("ann@example.org", "loopback", 50.0)  # signed in again
    store.add_known_network("ann@example.org", "10.0.0.0/24", 20.0)
    assert store.known_network("ann@example.org", "loopback", 40.0)
    assert not store.known_network("ann@example.org", "10.0.0.0/24", 20.0)
    assert not store.known_network("bob@example.org", "loopback", 0.0)
    store.prune_known_networks(20.0)
    assert not store.known_network("ann@example.org", "10.0.0.0/24", 0.0)
    assert store.known_network("ann@example.org", "loopback", 0.0)


def sessions(store):
    store.add_session("d1", "u_1", 1.0)
    store.add_session("d2", "u_1", 2.0)
    store.add_session("d3", "u_2", 3.0)
    assert store.session_account("d1") == "u_1" and store.session_account("dx") is None
    store.touch_session("d2", 7.5)
    assert store.session("d2") == ("u_1", 2.0, 7.5) and store.session("dx") is None
    store.delete_session("d1")
    assert store.session_account("d1") is None
    assert store.delete_sessions_of("u_1") == 1
    assert store.session_account("d3") == "u_2"
    store.add_session("d4", "u_3", 4.0)
    store.add_session("d5", "u_3", 10.0)
    store.touch_session("d4", 20.0)
    store.prune_sessions(created_before=4.0, used_before=7.5)  # d4 too old, d3 unused since
    assert [store.session(d) is not None for d in ("d3", "d4", "d5")] == [False, False, True]


def rooms(store):
    old = Room("r_old", "Old", "private", "u_1", created=5.0)
    new = Room("r_new", "New", "direct", "u_2", created=6.0, icon="data:image/png;base64,AA",
               expires=1_766_700_000)
    for i in range(4):
        new.members[f"u_{9 - i}"] = Member(f"u_{9 - i}", "member", revoked=i == 2)
        new.invites[f"h{9 - i}"] = Invitation(f"h{9 - i}", "guest", None, 100 + i, f"url{i}")
    new.members["u_1"] = Member("u_1", "guest")
    store.save_room(new)
    store.save_room(old)
    loaded = store.room("r_new")
    assert loaded == new
    assert list(loaded.members) == list(new.members)  # in the order they were added
    assert list(loaded.invites) == list(new.invites)
    # Owned or a member of, oldest first.
    assert [r.id for r in store.rooms_of("u_1")] == ["r_old", "r_new"]
    assert [r.id for r in store.rooms_of("u_2")] == ["r_new"]
    loaded.name, loaded.icon = "Renamed", None
    del loaded.members["u_9"], loaded.invites["h8"]
    loaded.members["u_20"] = Member("u_20", "member")
    store.save_room(loaded)
    again = store.room("r_new")
    assert again == loaded and list(again.members) == list(loaded.members)
    assert [r.id for r in store.rooms_of("u_9")] == []
    store.set_poke_key("r_new", "u_1", "k")
    store.add_poke("r_new", "r_old", "u_1")
    store.delete_room("r_new")
    assert store.room("r_new") is None and store.rooms_of("u_20") == []
    assert store.poke_key("r_new", "u_1") is None and store.take_pokes("r_new") == []
    assert store.room("r_old") == old
    old.invites["h1"] = Invitation("h1", "member", "cy@example.org", 50, "url")
    old.invites["h2"] = Invitation("h2", "guest", None, 500, "url")
    store.save_room(old)
    assert store.has_open_invitation("cy@example.org", 49.0)
    assert not store.has_open_invitation("cy@example.org", 50.0)
    assert not store.has_open_invitation("ann@example.org", 0.0)


def quotas(store):
    kept = Room("r_1", "Kept", "private", "u_1", created=1.0, icon="data:image/png;base64,AA")
    kept.invites["h1"] = Invitation("h1", "member", "a@example.org", 100, "url")
    kept.invites["h2"] = Invitation("h2", "guest", None, 10, "url")
    lapsing = Room("r_2", "Link", "direct", "u_1", created=2.0, expires=50)
    store.save_room(kept)
    store.save_room(lapsing)
    store.save_room(Room("r_3", "Other's", "public", "u_2", created=3.0))
    assert store.room("r_1").icon_digest is not None and store.room("r_2").icon_digest is None
    assert [store.count_rooms("u_1", now) for now in (49.0, 50.0)] == [2, 1]
    assert (store.count_icons("u_1"), store.count_icons("u_2")) == (1, 0)
    assert [store.count_open_invites("u_1", now) for now in (5.0, 10.0)] == [2, 1]


def webhooks(store):
    assert store.take_webhook("d1", now=1.0, expires=10.0) is True
    assert store.take_webhook("d1", now=2.0, expires=10.0) is False  # a replay
    assert store.take_webhook("d2", now=2.0, expires=5.0) is True
    assert store.take_webhook("d1", now=10.0, expires=20.0) is True  # the first had expired


def limits(store):
    assert [store.count_event("k", t, t - 10, 3) for t in (1.0, 2.0, 3.0, 4.0)] == \
        [True, True, True, False]
    assert store.count_event("other", 4.0, -6.0, 3) is True  # each key counts on its own
    assert store.count_event("k", 11.5, 1.5, 3) is True  # the one at 1 s left the window


def pokes(store):
    for room in ("r_a", "r_b", "r_c"):
        store.set_poke_key(room, "u_1", "key-" + room)
    store.set_poke_key("r_a", "u_1", "key-again")  # joined again: newest now
    store.set_poke_key("r_a", "u_2", "other")
    assert store.poke_key("r_a", "u_1") == "key-again" and store.poke_key("r_x", "u_1") is None
    assert store.joined_rooms("u_1", 2) == ["r_a", "r_c"]
    store.add_poke("r_a", "r_b", "u_3")
    store.add_poke("r_a", "r_b", "u_3")
    store.add_poke("r_a", "r_c", "u_3")
    assert sorted(store.take_pokes("r_a")) == [("r_b", "u_3"), ("r_c", "u_3")]
    assert store.take_pokes("r_a") == []


@pytest.mark.parametrize("case", [accounts, sign_ins, known_networks, sessions, rooms,
                                  quotas, webhooks, limits, pokes],
                         ids=lambda case: case.__name__)
def test_store_keeps_what_it_is_given(open_store, case):
    store = open_store()
    with store.transaction():
        case(store)


def test_a_unit_that_fails_leaves_nothing_behind(open_store):
    store = open_store()

    def work():
        store.save_account(Account("u_1", "ann@example.org"))
        raise ValueError("a fault in the middle of a request")

    with pytest.raises(ValueError):
        asyncio.run(store.run(work))
    with store.transaction():
        assert store.account("u_1") is None
    assert asyncio.run(store.run(lambda: store.count_event("k", 1.0, 0.0, 1))) is True


def test_two_hosts_count_a_limit_once_and_lose_no_writes(open_store):
    """Two stores on one database, each running many units at once, as two service hosts: a
    limit's count is read and then written in each unit, and a room is read, changed and
    written back; neither may act on a count or a room the other has just changed."""
    hosts = [open_store(), open_store()]
    with hosts[0].transaction():
        hosts[0].save_room(Room("r_1", "Team", "private", "u_0", created=1.0))

    def ask(host):
        return lambda: host.count_event("address:ann@example.org", 100.0, 0.0, 20)

    def join(host, i):
        def work():
            room = host.room("r_1")
            room.members[f"u_{i}"] = Member(f"u_{i}", "member")
            host.save_room(room)
        return work

    async def burst(make):
        return await asyncio.gather(*(hosts[i % 2].run(make(hosts[i % 2], i))
                                      for i in range(60)))

    allowed = asyncio.run(burst(lambda host, i: ask(host)))
    assert allowed.count(True) == 20
    asyncio.run(burst(join))
    with hosts[1].transaction():
        assert len(hosts[1].room("r_1").members) == 60


def test_a_new_database_is_made_once_when_hosts_start_together(open_store):
    stores, faults = [], []

    def start():
        try:
            stores.append(open_store())
        except Exception as e:  # noqa: BLE001 (reported below)
            faults.append(e)

    threads = [threading.Thread(target=start) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(60)
    assert faults == [] and len(stores) == 4
    assert {s.version() for s in stores} == {len(migrations.MIGRATIONS)}


def test_a_database_from_a_newer_service_is_refused(open_store):
    store = open_store()
    with store.transaction():
        if open_store.backend == "sqlite":
            store.db.execute("UPDATE schema_version SET version = 99")
        else:
            pg_store._execute(store._local.db, "UPDATE schema_version SET version = 99")
    with pytest.raises(RuntimeError, match="made by a newer service"):
        open_store()
