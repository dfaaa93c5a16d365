"""The config file: the example as shipped loads, secrets come only from files or the
environment, and every fault names the setting."""

from __future__ import annotations

import pathlib

import pytest

from orvix_service import config
from orvix_service.limits import Limits

EXAMPLE = pathlib.Path(__file__).resolve().parent.parent / "example.toml"


def write(tmp_path, text: str) -> pathlib.Path:
    path = tmp_path / "config.toml"
    path.write_text(text)
    return path


def test_the_example_loads_with_its_secrets_from_files(tmp_path):
    (tmp_path / "media").write_text("media-secret\n")
    (tmp_path / "smtp").write_text("smtp-password\n")
    text = EXAMPLE.read_text().replace("/etc/orvix-service/media-api-secret",
                                       str(tmp_path / "media")) \
        .replace("/etc/orvix-service/smtp-password", str(tmp_path / "smtp"))
    loaded = config.load(write(tmp_path, text), env={})
    assert (loaded.api_secret, loaded.smtp.password) == ("media-secret", "smtp-password")
    assert loaded.smtp.security == "starttls" and loaded.web_origin == "https://orvix.example.org"
    assert [str(n) for n in loaded.trusted_proxies] == ["127.0.0.1/32", "::1/128"]
    # The example writes out the defaults, so a team sees what it may change.
    assert loaded.limits == Limits()
    # Neither secret shows in what the config prints of itself.
    assert "media-secret" not in repr(loaded) and "smtp-password" not in repr(loaded)


BASE = """
[service]
web_origin = "https://orvix.test"
database = "/tmp/none.db"
[media]
url = "wss://media.test"
api_key = "key"
[mail]
host = "smtp.test"
from = "orvix@orvix.test"
"""


def test_secrets_from_the_environment(tmp_path):
    loaded = config.load(write(tmp_path, BASE + 'password_env = "MY_SMTP"\nuser = "u"\n'),
                         env={"ORVIX_MEDIA_API_SECRET": "s", "MY_SMTP": "p"})
    assert (loaded.api_secret, loaded.smtp.password) == ("s", "p")


@pytest.mark.parametrize("change, error", [
    (lambda t: t.replace('api_key = "key"', 'api_key = "key"\napi_secret = "inline"'),
     "media.api_secret may not be written in the config"),
    (lambda t: t.replace('url = "wss://media.test"', 'url = "ftp://media.test"'), "media.url"),
    (lambda t: t.replace('database = "/tmp/none.db"\n', ""), "service.database is missing"),
    (lambda t: "[listen]\nport = 70000\n" + t, "listen.port"),
    (lambda t: "[listen]\nport = true\n" + t, "listen.port must be int"),
    (lambda t: '[listen]\ntls_certificate = "c.pem"\n' + t, "go together"),
    (lambda t: '[listen]\ntrusted_proxies = ["nowhere"]\n' + t, "is not a network"),
    (lambda t: t + 'security = "ssl"\n', "mail security must be"),
    (lambda t: t + 'user = "u"\n', "no password was found"),
    (lambda t: t + 'password_file = "/nonexistent/secret"\n', "password_file cannot be read"),
    (lambda t: t + "[broken", "not valid TOML"),
    (lambda t: t + "[limits]\nmail_per_account_day = 0\n", "limits.mail_per_account_day must be above 0"),
    (lambda t: t + "[limits]\nmails = 5\n", "limits.mails is not a setting"),
])
def test_faults_name_the_setting(tmp_path, change, error):
    with pytest.raises(config.ConfigError, match=error):
        config.load(write(tmp_path, change(BASE)), env={"ORVIX_MEDIA_API_SECRET": "s"})


def test_no_media_secret_anywhere_is_refused(tmp_path):
    with pytest.raises(config.ConfigError, match="API key and secret"):
        config.load(write(tmp_path, BASE), env={})
