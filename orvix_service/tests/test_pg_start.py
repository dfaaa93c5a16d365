"""The service on PostgreSQL, as a team starts it from its config: the password never in the
file, and each database it cannot use said in one line with exit status 2."""

from __future__ import annotations

import os
import subprocess
import sys

import pytest

from orvix_service import config
from orvix_service.tests.postgres_server import PASSWORD

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

BASE = """
[listen]
host = "127.0.0.1"
port = 0
[service]
web_origin = "https://orvix.test"
[media]
url = "ws://127.0.0.1:9"
api_key = "key"
[mail]
host = "127.0.0.1"
security = "none"
from = "orvix@orvix.test"
[database]
"""


def write(tmp_path, text: str):
    path = tmp_path / "config.toml"
    path.write_text(text)
    return path


def test_the_database_password_comes_from_a_file_or_the_environment(tmp_path):
    (tmp_path / "password").write_text("from-a-file\n")
    url = 'url = "postgresql://orvix@db.example.org:5432/orvix"\n'
    from_file = config.load(write(tmp_path, BASE + url + f'password_file = "{tmp_path}/password"'
                                            "\nconnections = 4\n"),
                            env={"ORVIX_MEDIA_API_SECRET": "s"})
    assert (from_file.database_url, from_file.database_password,
            from_file.database_connections) == ("postgresql://orvix@db.example.org:5432/orvix",
                                                "from-a-file", 4)
    assert "from-a-file" not in repr(from_file)
    from_env = config.load(write(tmp_path, BASE + url),
                           env={"ORVIX_MEDIA_API_SECRET": "s", "ORVIX_DATABASE_PASSWORD": "pw"})
    assert from_env.database_password == "pw" and from_env.database == ""


@pytest.mark.parametrize("table, error", [
    ('url = "postgresql://orvix:hunter2@db/orvix"', "database.url may not hold the password"),
    ('url = "postgresql://orvix@db/orvix?password=hunter2"', "may not hold the password"),
    ('url = "mysql://orvix@db/orvix"', "must be a postgresql://"),
    ('url = "postgresql://orvix@db:port/orvix"', "database.url is not a URL"),
    ('url = "postgresql://orvix@db/orvix"\npassword = "inline"',
     "database.password may not be written in the config"),
    ('url = "postgresql://orvix@db/orvix"\nconnections = 0', "database.connections"),
])
def test_a_bad_database_setting_is_named(tmp_path, table, error):
    with pytest.raises(config.ConfigError, match=error):
        config.load(write(tmp_path, BASE + table + "\n"), env={"ORVIX_MEDIA_API_SECRET": "s"})


def start(tmp_path, url: str, password: str) -> subprocess.CompletedProcess:
    path = write(tmp_path, BASE + f'url = "{url}"\n')
    env = dict(os.environ, ORVIX_MEDIA_API_SECRET="s", ORVIX_DATABASE_PASSWORD=password)
    return subprocess.run([sys.executable, "-m", "orvix_service", "--config", str(path)],
                          cwd=ROOT, env=env, capture_output=True, text=True, timeout=60)


def test_a_database_it_cannot_use_is_one_line_and_exit_2(tmp_path, postgres):
    newer = postgres.new_database()
    with postgres.connect(newer) as db:
        db.execute("CREATE TABLE schema_version (version INTEGER NOT NULL)")
        db.execute("INSERT INTO schema_version VALUES (99)")
    cases = [
        (postgres.url(postgres.new_database()), "wrong", "password authentication failed"),
        (postgres.url("no_such_database"), PASSWORD, 'database "no_such_database" does not'),
        ("postgresql://orvix@127.0.0.1:1/orvix", PASSWORD, "Connection refused"),
        (postgres.url(newer), PASSWORD, "made by a newer service (schema 99"),
    ]
    for url, password, reason in cases:
        run = start(tmp_path, url, password)
        lines = run.stderr.strip().splitlines()
        assert run.returncode == 2 and len(lines) == 1, (url, run.stderr)
        assert lines[0].startswith("orvix-service: ") and reason in lines[0], lines
        assert PASSWORD not in run.stderr
