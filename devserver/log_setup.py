"""What the development server writes to its log.

By default only what a person running it needs: the server's own lines (sign-in codes,
invitations, who joined and left which room) and every library's warnings and errors. aiortc
and aioice write a line per ICE check and state change at info level, dozens a second during a
call; `--verbose` lets those through, and the server's own debug lines.

Only the command line calls `configure`: the tests import the server and keep their own level.
"""

from __future__ import annotations

import logging

FORMAT = "%(asctime)s %(name)s: %(message)s"


def configure(verbose: bool) -> None:
    logging.basicConfig(level=logging.INFO if verbose else logging.WARNING, format=FORMAT,
                        datefmt="%H:%M:%S")
    logging.getLogger("devserver").setLevel(logging.DEBUG if verbose else logging.INFO)
