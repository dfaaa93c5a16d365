"""Outside text the service accepts: Unicode that UTF-8 can carry, on one line.

JSON's "\\ud800" escapes decode to lone surrogates, which no later step (a token, a signalling
message, a log line) can encode; they are refused where text enters. So are control
characters and line separators (CR, LF, NEL, U+2028, U+2029, the other C0 and C1 controls):
a name is shown on one line, and goes into mail headers and the log.
"""

from __future__ import annotations

import unicodedata


def has_control(value: str) -> bool:
    return any(unicodedata.category(c) in ("Cc", "Zl", "Zp") for c in value)


def strings_in(value):
    """Every string, key or value, anywhere in decoded JSON (walked without recursion, so any
    depth the decoder took is fine)."""
    pending = [value]
    while pending:
        item = pending.pop()
        if isinstance(item, str):
            yield item
        elif isinstance(item, dict):
            pending.extend(item.keys())
            pending.extend(item.values())
        elif isinstance(item, list):
            pending.extend(item)


def field_with_control(body: dict) -> str | None:
    """The first field of a request body with a control character in its text anywhere (its
    keys too), or None."""
    for key, value in body.items():
        if any(has_control(text) for text in strings_in([key, value])):
            return key
    return None


def is_valid_text(value: str) -> bool:
    try:
        value.encode("utf-8")
    except UnicodeEncodeError:
        return False
    return True


def all_text_valid(value) -> bool:
    """Every string, key or value, anywhere in decoded JSON is valid text."""
    return all(is_valid_text(text) for text in strings_in(value))
