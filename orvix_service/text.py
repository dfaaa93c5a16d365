"""Outside text the service accepts: Unicode that UTF-8 can carry.

JSON's "\\ud800" escapes decode to lone surrogates, which no later step (a token, a signalling
message, a log line) can encode; they are refused where text enters.
"""

from __future__ import annotations


def is_valid_text(value: str) -> bool:
    try:
        value.encode("utf-8")
    except UnicodeEncodeError:
        return False
    return True


def all_text_valid(value) -> bool:
    """Every string, key or value, anywhere in decoded JSON is valid text (walked without
    recursion, so any depth the decoder took is fine)."""
    pending = [value]
    while pending:
        item = pending.pop()
        if isinstance(item, str):
            if not is_valid_text(item):
                return False
        elif isinstance(item, dict):
            pending.extend(item.keys())
            pending.extend(item.values())
        elif isinstance(item, list):
            pending.extend(item)
    return True
