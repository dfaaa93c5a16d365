"""The service's settings, from a TOML file (see `example.toml` beside this file).

Secrets never sit in the file itself: the media server's API secret, the SMTP password and the
PostgreSQL password are read from a file the config names (`*_file`) or from the environment
(`*_env`, by default ORVIX_MEDIA_API_SECRET, ORVIX_SMTP_PASSWORD, ORVIX_DATABASE_PASSWORD).
Every fault is a `ConfigError` whose text names the setting.
"""

from __future__ import annotations

import dataclasses
import ipaddress
import os
import pathlib
import tomllib
import urllib.parse

from orvix_service.limits import Limits
from orvix_service.sign_up import ANYONE, SignUpPolicy, from_table
from orvix_service.mail import SmtpSettings
from orvix_service.room_service import http_origin

MAX_SECRET = 4096


class ConfigError(Exception):
    pass


@dataclasses.dataclass
class Config:
    host: str
    port: int
    tls_certificate: str | None
    tls_key: str | None
    trusted_proxies: list
    database: str
    web_origin: str
    media_url: str
    api_key: str
    api_secret: str = dataclasses.field(repr=False)
    smtp: SmtpSettings = dataclasses.field(repr=False)
    limits: Limits = dataclasses.field(default_factory=Limits)
    # Who may have an account ([accounts]); without the table, anyone, as before it existed.
    sign_up: SignUpPolicy = ANYONE
    # PostgreSQL instead of the SQLite file `database`, shared by service processes on any hosts
    database_url: str | None = None
    database_password: str = dataclasses.field(default="", repr=False)
    database_connections: int = 8


def _table(data: dict, name: str) -> dict:
    value = data.get(name, {})
    if not isinstance(value, dict):
        raise ConfigError(f"[{name}] must be a table")
    return value


def _get(table: dict, where: str, key: str, kind, default=dataclasses.MISSING):
    if key not in table:
        if default is dataclasses.MISSING:
            raise ConfigError(f"{where}.{key} is missing")
        return default
    value = table[key]
    if not isinstance(value, kind) or isinstance(value, bool) and kind is not bool:
        raise ConfigError(f"{where}.{key} must be {kind.__name__}")
    return value


def _secret(table: dict, where: str, key: str, default_env: str, env) -> str:
    """A secret from `key`_file, or from the variable `key`_env names (default `default_env`)."""
    if key in table:
        raise ConfigError(f"{where}.{key} may not be written in the config: give {key}_file "
                          f"or set {default_env}")
    path = _get(table, where, key + "_file", str, None)
    if path is not None:
        try:
            with open(path, "rb") as f:
                raw = f.read(MAX_SECRET + 1)
        except OSError as e:
            raise ConfigError(f"{where}.{key}_file cannot be read: {e.strerror}") from None
        if len(raw) > MAX_SECRET:
            raise ConfigError(f"{where}.{key}_file is too long for a secret")
        try:
            return raw.decode("utf-8").strip()
        except UnicodeDecodeError:
            raise ConfigError(f"{where}.{key}_file is not UTF-8 text") from None
    variable = _get(table, where, key + "_env", str, default_env)
    return env.get(variable, "").strip()


def _postgresql(table: dict, env) -> tuple[str, str, int]:
    """[database]: a PostgreSQL URL without its password, which comes like the other secrets."""
    url = _get(table, "database", "url", str)
    try:
        parts = urllib.parse.urlsplit(url)
        parts.port  # a port that is not a number raises here
    except ValueError as e:
        raise ConfigError(f"database.url is not a URL: {e}") from None
    if parts.scheme not in ("postgresql", "postgres") or not parts.hostname and "host=" \
            not in parts.query:
        raise ConfigError("database.url must be a postgresql://user@host/database URL")
    if parts.password is not None or "password=" in parts.query:
        raise ConfigError("database.url may not hold the password: give database.password_file "
                          "or set ORVIX_DATABASE_PASSWORD")
    password = _secret(table, "database", "password", "ORVIX_DATABASE_PASSWORD", env)
    connections = _get(table, "database", "connections", int, 8)
    if not 1 <= connections <= 100:
        raise ConfigError("database.connections must be between 1 and 100")
    return url, password, connections


def _limits(table: dict) -> Limits:
    known = Limits.fields()
    for key in table:
        if key not in known:
            raise ConfigError(f"limits.{key} is not a setting")
    values = {}
    for key in known:
        value = _get(table, "limits", key, int, getattr(Limits, key))
        if value <= 0:
            raise ConfigError(f"limits.{key} must be above 0")
        values[key] = value
    return Limits(**values)


def load(path: str | os.PathLike, env=os.environ) -> Config:
    try:
        data = tomllib.loads(pathlib.Path(path).read_text(encoding="utf-8"))
    except OSError as e:
        raise ConfigError(f"the config {path} cannot be read: {e.strerror}") from None
    except (tomllib.TOMLDecodeError, UnicodeDecodeError) as e:
        raise ConfigError(f"the config {path} is not valid TOML: {e}") from None

    listen = _table(data, "listen")
    host = _get(listen, "listen", "host", str, "127.0.0.1")
    port = _get(listen, "listen", "port", int, 8080)
    if not 0 <= port <= 65535:
        raise ConfigError("listen.port must be between 0 and 65535")
    certificate = _get(listen, "listen", "tls_certificate", str, None)
    key = _get(listen, "listen", "tls_key", str, None)
    if (certificate is None) != (key is None):
        raise ConfigError("listen.tls_certificate and listen.tls_key go together")
    proxies = []
    for network in _get(listen, "listen", "trusted_proxies", list, []):
        try:
            proxies.append(ipaddress.ip_network(network))
        except (TypeError, ValueError):
            raise ConfigError(f"listen.trusted_proxies: {network!r} is not a network") from None

    service = _table(data, "service")
    web_origin = _get(service, "service", "web_origin", str)
    if not web_origin.startswith(("https://", "http://")):
        raise ConfigError("service.web_origin must be an http:// or https:// URL")
    database_table = _table(data, "database")
    database_url = _get(database_table, "database", "url", str, None)
    database_password, connections = "", 8
    if database_url is not None:
        database_url, database_password, connections = _postgresql(database_table, env)
    database = _get(service, "service", "database", str, "" if database_url else
                    dataclasses.MISSING)

    media = _table(data, "media")
    media_url = _get(media, "media", "url", str)
    try:
        http_origin(media_url)
    except ValueError as e:
        raise ConfigError(f"media.url: {e}") from None
    api_key = _get(media, "media", "api_key", str)
    api_secret = _secret(media, "media", "api_secret", "ORVIX_MEDIA_API_SECRET", env)
    if not api_key or not api_secret:
        raise ConfigError("the media server's API key and secret are both needed")

    mail = _table(data, "mail")
    try:
        smtp = SmtpSettings(
            host=_get(mail, "mail", "host", str),
            port=_get(mail, "mail", "port", int, 587),
            security=_get(mail, "mail", "security", str, "starttls"),
            user=_get(mail, "mail", "user", str, ""),
            password=_secret(mail, "mail", "password", "ORVIX_SMTP_PASSWORD", env),
            sender=_get(mail, "mail", "from", str),
            ca_file=_get(mail, "mail", "ca_file", str, None))
    except ValueError as e:
        raise ConfigError(f"mail: {e}") from None
    if smtp.user and not smtp.password:
        raise ConfigError("mail.user is set but no password was found")
    try:
        sign_up = from_table(_table(data, "accounts")) if "accounts" in data else ANYONE
    except ValueError as e:
        raise ConfigError(str(e)) from None
    return Config(limits=_limits(_table(data, "limits")), sign_up=sign_up,
                  host=host, port=port, tls_certificate=certificate, tls_key=key,
                  trusted_proxies=proxies, database=database, web_origin=web_origin,
                  media_url=media_url, api_key=api_key, api_secret=api_secret, smtp=smtp,
                  database_url=database_url, database_password=database_password,
                  database_connections=connections)
