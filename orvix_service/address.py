"""E-mail addresses the service mails to: exactly one addr-spec, as the standard library's
address parser reads it, and nothing it could read as more (a list, a group, a display name,
a comment, a quoted local part, a domain literal, a control character)."""

from __future__ import annotations

import email.errors
import unicodedata
from email.headerregistry import Address

MAX_EMAIL = 254
# Characters that only appear in address lists, groups, comments, quoting or domain literals.
_NOT_IN_A_PLAIN_ADDRESS = set('"(),:;<>[\\]')


def _plain(value: str) -> bool:
    return not any(c in _NOT_IN_A_PLAIN_ADDRESS or c.isspace()
                   or unicodedata.category(c) in ("Cc", "Cf", "Cs", "Co", "Cn", "Zl", "Zp")
                   for c in value)


def _domain_ok(domain: str) -> bool:
    labels = domain.split(".")
    return len(labels) >= 2 and all(
        label and len(label) <= 63 and not label.startswith("-") and not label.endswith("-")
        for label in labels)


def parse_address(value: str) -> str | None:
    """`value` as one address, lower-cased, or None when it is anything else."""
    if not isinstance(value, str) or not value or len(value) > MAX_EMAIL or not _plain(value):
        return None
    try:
        address = Address(addr_spec=value)
    except (ValueError, IndexError, TypeError, email.errors.HeaderParseError):
        return None
    local, domain = address.username, address.domain
    if address.addr_spec != value or f"{local}@{domain}" != value or value.count("@") != 1:
        return None
    if not local or local.startswith(".") or local.endswith(".") or ".." in local:
        return None
    if not _domain_ok(domain):
        return None
    return value.lower()
